// simice-make-firmware OUT
//
// Writes the ICE firmware file the simulated ICE ships with (conf/ZuvoIce.bin):
// the firmware header around the deterministic shipped payload. The same
// program always writes the same bytes.
#include <cstdio>
#include <vector>

#include "simice/ice_firmware_format.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: simice-make-firmware OUT\n");
    return 2;
  }
  const std::vector<std::uint8_t> file = simice::firmware::BuildFirmware(simice::firmware::ShippedPayload());
  std::FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr) {
    std::fprintf(stderr, "simice-make-firmware: cannot create \"%s\"\n", argv[1]);
    return 1;
  }
  const bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
  if (std::fclose(out) != 0 || !written) {
    std::fprintf(stderr, "simice-make-firmware: cannot write \"%s\"\n", argv[1]);
    return 1;
  }
  return 0;
}
