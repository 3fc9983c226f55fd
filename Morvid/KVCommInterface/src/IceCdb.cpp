/*
 * Fills an IceCdb field by field. The constructor sets the opcode, the sub-operation and the "G"
 * "P" signature. Each setter writes its field at the cdb_field offset, big-endian for multi-byte
 * fields, and returns the builder so calls chain before Build copies the block out.
 */
#include "kvcomm/IceCdb.h"

#include "kvcomm/ByteOrder.h"

namespace kvcomm {

IceCdbBuilder::IceCdbBuilder(uint8_t opcode, uint8_t subOperation) {
  cdb_.bytes[cdb_field::kOpcode] = opcode;
  cdb_.bytes[cdb_field::kSubOperation] = subOperation;
  cdb_.bytes[cdb_field::kSignature] = kSignature0;
  cdb_.bytes[cdb_field::kSignature + 1] = kSignature1;
}

IceCdbBuilder& IceCdbBuilder::Address(uint32_t address) {
  StoreBe32(&cdb_.bytes[cdb_field::kAddress], address);
  return *this;
}

// Writes bytes 4..5, the low half of Address's bytes 2..5, and leaves bytes 2..3 as they were.
IceCdbBuilder& IceCdbBuilder::Address16(uint16_t address) {
  StoreBe16(&cdb_.bytes[cdb_field::kAddress16], address);
  return *this;
}

IceCdbBuilder& IceCdbBuilder::TypeOrCode(uint8_t value) {
  cdb_.bytes[cdb_field::kTypeOrCode] = value;
  return *this;
}

// Shares bytes 7..8 with Param and ParamLow, so the later call wins; PayloadCount(0x0102) stores
// 01 02.
IceCdbBuilder& IceCdbBuilder::PayloadCount(uint16_t count) {
  StoreBe16(&cdb_.bytes[cdb_field::kParam], count);
  return *this;
}

IceCdbBuilder& IceCdbBuilder::Param(uint8_t value) {
  cdb_.bytes[cdb_field::kParam] = value;
  return *this;
}

IceCdbBuilder& IceCdbBuilder::ParamLow(uint8_t value) {
  cdb_.bytes[cdb_field::kParamLow] = value;
  return *this;
}

IceCdbBuilder& IceCdbBuilder::ByteSpace(uint8_t space) {
  cdb_.bytes[cdb_field::kByteSpace] = space;
  return *this;
}

IceCdbBuilder& IceCdbBuilder::TotalSectors(uint32_t sectors) {
  StoreBe32(&cdb_.bytes[cdb_field::kTotalSectors], sectors);
  return *this;
}

}  // namespace kvcomm
