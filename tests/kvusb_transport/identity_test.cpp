/*
 * Table tests of the hardware-ID helpers: PassesIdentityCheck against a filter's vendor and
 * product, ParseHardwareIdentity, MakeUsbstorHardwareId and ParseDevicePath. The IDs carry
 * fixed-width fields padded with underscores after the Disk or CdRom word, which the synthesis
 * test makes visible. Each table row is checked on its own and names its input when it fails.
 */
#include <gtest/gtest.h>

#include "kvusb/KVDeviceIdentity.h"

namespace kvusb {
namespace {

// The flag maps to identityFlag; without it only the shape of the ID is checked, as the table
// shows.
tagKVMassStorageFilter Filter(const char* vendor, const char* product, bool flag = true) {
  tagKVMassStorageFilter filter;
  CopyText(filter.scsiVendor, vendor);
  CopyText(filter.scsiProduct, product);
  filter.identityFlag = flag ? 1 : 0;
  return filter;
}

struct IdentityCase {
  const char* hardwareId;
  const char* vendor;
  const char* product;
  bool flag;
  bool passes;
};

TEST(IdentityCheck, Table) {
  // Rows one and two differ only in the product's last letter; row three shows a CdRom ID passes
  // like a Disk one.
  const IdentityCase cases[] = {
      {"USBSTOR\\DiskDEVERUR_USB-MSDC_DISK_A_1.00", "DEVERUR", "USB-MSDC_DISK_A", true, true},
      {"USBSTOR\\DiskDEVERUR_USB-MSDC_DISK_B_1.00", "DEVERUR", "USB-MSDC_DISK_A", true, false},
      {"USBSTOR\\CdRomDEVERUR_USB-MSDC_DISK_A_1.00", "DEVERUR", "USB-MSDC_DISK_A", true, true},
      // Trailing blanks and "_" of the filter are ignored; a blank matches "_".
      {"USBSTOR\\DiskDEVERUR_USB-MSDC_DISK_A_1.00", "DEVERUR  ", "USB-MSDC DISK A_", true, true},
      // Case-sensitive, full length.
      {"USBSTOR\\DiskDEVERUR_USB-MSDC_DISK_A_1.00", "deverur", "USB-MSDC_DISK_A", true, false},
      {"USBSTOR\\DiskDEVERUR_USB-MSDC_DISK_A_1.00", "DEVERU", "USB-MSDC_DISK_A", true, false},
      {"USBSTOR\\DiskDEVERUR_USB-MSDC_DISK_1.00", "DEVERUR", "USB-MSDC_DISK", true, false},
      // Without the flag every well-formed USBSTOR ID passes.
      {"USBSTOR\\DiskKingston_DataTraveler_3.0PMAP", "DEVERUR", "USB-MSDC_DISK_A", false, true},
      {"USBSTOR\\DiskKingston_DataTraveler_3.0PMAP", "DEVERUR", "USB-MSDC_DISK_A", true, false},
      // Wrong prefix, empty vendor or product, truncated ID.
      {"SCSI\\DiskDEVERUR_USB-MSDC_DISK_A_1.00", "DEVERUR", "USB-MSDC_DISK_A", false, false},
      {"USBSTOR\\Disk________USB-MSDC_DISK_A_1.00", "", "USB-MSDC_DISK_A", false, false},
      {"USBSTOR\\DiskDEVERUR_________________1.00", "DEVERUR", "", false, false},
      {"USBSTOR\\DiskDEVERUR", "DEVERUR", "", false, false},
      {"", "DEVERUR", "USB-MSDC_DISK_A", false, false},
  };
  for (const IdentityCase& c : cases) {
    EXPECT_EQ(PassesIdentityCheck(c.hardwareId, Filter(c.vendor, c.product, c.flag)), c.passes)
        << c.hardwareId << " vs " << c.vendor << "/" << c.product;
  }
}

TEST(IdentityCheck, ParsesPaddedVendorAndProduct) {
  KVScsiIdentity identity;
  // Vendor field AB______ (8 characters) and product CD followed by 14 underscores (16) lose their
  // padding; 0001 is the 4-character revision.
  ASSERT_TRUE(ParseHardwareIdentity("USBSTOR\\DiskAB______CD______________0001", &identity));
  EXPECT_EQ(identity.vendor, "AB");
  EXPECT_EQ(identity.product, "CD");
}

// Fields are fixed at 8, 16 and 4 characters: the 7-letter vendor plus _ fills 8 and the
// 15-character product plus _ fills 16. In the second case blanks become _ and 1 pads to 1___; in
// the third each field is cut to its width, giving VENDORTO, PRODUCT-TOO-LONG and 1234.
TEST(HardwareIdSynthesis, PadsCutsAndReplacesBlanks) {
  EXPECT_EQ(MakeUsbstorHardwareId(false, "DEVERUR", "USB-MSDC_DISK_A", "1.00"),
            "USBSTOR\\DiskDEVERUR_USB-MSDC_DISK_A_1.00");
  EXPECT_EQ(MakeUsbstorHardwareId(true, "SanDisk", "Cruzer Blade", "1"), "USBSTOR\\CdRomSanDisk_Cruzer_Blade____1___");
  EXPECT_EQ(MakeUsbstorHardwareId(false, "VENDORTOOLONG", "PRODUCT-TOO-LONG-BY-FAR", "12345"),
            "USBSTOR\\DiskVENDORTOPRODUCT-TOO-LONG1234");
}

struct PathCase {
  const char* path;
  bool ok;
  const char* segment;
  const char* serial;
};

// The instance segment runs from the # after the rev field to the next #; the serial is the first
// 16 characters after that #, read even past the segment's end.
TEST(DevicePath, Table) {
  // In the last rows 15 characters after the # fail and 16 succeed, the closing # then being the
  // serial's last character.
  const PathCase cases[] = {
      {"\\\\?\\usbstor#disk&ven_deverur&prod_usb-msdc_disk_a&rev_1.00#0123456789abcdef&0#{53f56307-b6bf-11d0-94f2-"
       "00a0c91efb8b}",
       true, "0123456789abcdef&0", "0123456789abcdef"},
      // Serial shorter than 16: the 16 characters run into the class GUID, as the system's paths allow.
      {"\\\\?\\usbstor#disk&ven_a&prod_b&rev_1#7&1a2b&0#{53f56307}", true, "7&1a2b&0", "7&1a2b&0#{53f563"},
      // No "rev", or a missing "#": no record.
      {"\\\\?\\usbstor#disk&ven_a&prod_b#0123456789abcdef&0#{guid}", false, "", ""},
      {"\\\\?\\usbstor#disk&ven_a&prod_b&rev_1.00", false, "", ""},
      {"\\\\?\\usbstor#disk&ven_a&prod_b&rev_1.00#0123456789abcdef&0", false, "", ""},
      // Fewer than 16 characters after the "#": no record, nothing read past the end.
      {"x&rev_1#ABC#", false, "", ""},
      {"x&rev_1#0123456789ABCD#", false, "", ""},
      {"x&rev_1#0123456789ABCDE#", true, "0123456789ABCDE", "0123456789ABCDE#"},
  };
  for (const PathCase& c : cases) {
    KVDevicePathParts parts;
    // ASSERT ends the test on a wrong answer, so the parts of a parse that should have failed are
    // never compared.
    ASSERT_EQ(ParseDevicePath(c.path, &parts), c.ok) << c.path;
    if (!c.ok) continue;
    EXPECT_EQ(parts.instanceSegment, c.segment) << c.path;
    EXPECT_EQ(parts.serialNumber, c.serial) << c.path;
  }
}

}  // namespace
}  // namespace kvusb
