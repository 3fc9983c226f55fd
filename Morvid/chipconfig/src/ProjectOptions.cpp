/*
 * Opens and saves a chip's option record through an OptionModel. Opening reads the stored record
 * and lets the model turn a record with both full and partial set into full protection before
 * loading it. Saving stores the model into a copy of the record, restores the lock byte if opening
 * cleared it, writes the record and passes the encoded configuration words on.
 */
#include "chipconfig/ProjectOptions.h"

#include "chipconfig/ConfigEncoding.h"
#include "chipconfig/ConfigWords.h"
#include "scriptparser/ConfigAccess.h"

namespace chipconfig {

bool OpenProjectOptions(int32_t chipCode, ProjectOptions* options) {
  options->chipCode = chipCode;
  options->model = OptionModel::ForChip(chipCode);
  if (!options->model.IsValid()) return false;
  options->record = ChipOptions{};
  ReadChipOptions(&options->record);
  options->fullFlagOpenedAsFull = options->model.OpenFullFlagAsFullProtection(options->record);
  // Set before LoadOptions, which uses the chip code for its forced values.
  if (options->model.TakesChipCode()) options->model.SetChipCode(chipCode);
  options->model.LoadOptions(&options->record);
  return true;
}

ChipOptions ConfirmedRecord(ProjectOptions& options) {
  ChipOptions record = options.record;
  options.model.StoreOptions(&record);
  if (options.fullFlagOpenedAsFull) record.bytes[kOptLockByte] = 1;
  return record;
}

bool SaveProjectOptions(ProjectOptions& options) {
  const ChipOptions record = ConfirmedRecord(options);
  if (!WriteChipOptions(&record)) return false;
  UpdateVariantFlags(options.chipCode, record);
  ConfigWordBlock block{};
  options.model.CopyConfigWords(block);
  SetConfigWords(block);
  return true;
}

}  // namespace chipconfig
