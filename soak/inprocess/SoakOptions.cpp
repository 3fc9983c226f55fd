/*
 * Parses the soak's command line onto a copy of the defaults and builds the help text from those
 * same defaults. Flags without a value are handled first; every other option consumes the next
 * argument, which the numeric helpers check against a range. The first error stops parsing,
 * leaving ok false and a message naming the option. The check between the baseline cycle and the
 * cycle count runs once all options are read, since they may come in either order.
 */
#include "SoakOptions.h"

#include <cstdlib>
#include <string_view>

namespace morvid::soak {
namespace {

bool ToUnsigned(const std::string& text, uint64_t max, uint64_t* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  // Base 0 lets strtoull read decimal, 0x hexadecimal and leading-zero octal: "0x1F" gives 31 and
  // "010" gives 8.
  const unsigned long long parsed = std::strtoull(text.c_str(), &end, 0);
  // Trailing text such as "12abc" is refused. A leading minus is refused because strtoull would
  // accept it and wrap the value around.
  if (*end != '\0' || text[0] == '-' || parsed > max) return false;
  *value = parsed;
  return true;
}

bool ToFraction(const std::string& text, double* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  const double parsed = std::strtod(text.c_str(), &end);
  // The negated range check also rejects NaN, which fails every comparison. "1.5" and "-0.1" fail,
  // while "0.25" passes.
  if (*end != '\0' || !(parsed >= 0.0 && parsed <= 1.0)) return false;
  *value = parsed;
  return true;
}

}  // namespace

// Defaults are printed from d, so the help shows the values main passes in, such as the build's
// memory bound.
std::string Usage(const SoakOptions& d) {
  return "usage: morvid-soak [options]\n"
         "Download-and-debug cycles through the driver's exports on a simulated ICE in this process,\n"
         "with faults injected into some of them; reports what the process holds at the end.\n"
         "  --cycles N               cycles to run (default " +
         std::to_string(d.cycles) +
         ")\n"
         "  --fault-fraction F       share of cycles, 0..1, that get one fault (default 0.2)\n"
         "  --seed N                 seed of the fault choices (default: drawn, printed)\n"
         "  --baseline-cycle N       the cycle whose figures the end must equal (default " +
         std::to_string(d.baselineCycle) +
         ")\n"
         "  --rss-growth-limit-kb N  resident memory growth allowed from the baseline to the end, 0: not\n"
         "                           checked (default " +
         std::to_string(d.rssGrowthLimitKb) +
         "; sanitizer builds: 0, their memory figures mean nothing)\n"
         "  --cycle-timeout S        seconds after which a cycle counts as hung (default " +
         std::to_string(d.cycleTimeoutSeconds) +
         ")\n"
         "  --hex PATH               Intel HEX program to download (default: the counter example)\n"
         "  --chip MODEL             chip model (default " +
         d.chip +
         ")\n"
         "  --break-at ADDRESS       code address the program passes in its loop (default: the\n"
         "                           counter example's accumulate())\n"
         "  --work-dir DIR           project and temporary folders go here (default: a new folder\n"
         "                           in the system's temporary folder, removed at the end)\n"
         "  --keep-work-dir          leave the work folder in place\n"
         "  --json PATH              also write the report as one JSON object to PATH (the driver\n"
         "                           prints on the standard output too)\n"
         "  --verbose                one line per cycle\n"
         "  --real-waits             keep the driver's pauses for a real ICE (half a second per download)\n"
         "Checking the soak itself:\n"
         "  --leak-each-cycle WHAT   leave one open descriptor (descriptor) or one temporary file\n"
         "                           (tempfile) behind per cycle; the soak must then fail\n"
         "Exit status: 0 when every cycle ended as expected and the end matches the baseline; 1 otherwise;\n"
         "2 for a usage error; 3 for a hung cycle.\n";
}

ParsedOptions ParseOptions(int argc, char** argv, const SoakOptions& defaults) {
  ParsedOptions parsed;
  SoakOptions& o = parsed.options;
  o = defaults;
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    // Returns a copy of parsed with the error set and ok still false. It is used as return
    // fail(...) to stop at the first bad option.
    auto fail = [&](const std::string& why) {
      parsed.error = name + ": " + why;
      return parsed;
    };
    // Help wins over everything else: parsing stops here, so options after --help are not checked.
    if (name == "--help" || name == "-h") {
      parsed.help = true;
      parsed.ok = true;
      return parsed;
    }
    if (name == "--verbose") {
      o.verbose = true;
      continue;
    }
    if (name == "--real-waits") {
      o.realWaits = true;
      continue;
    }
    if (name == "--keep-work-dir") {
      o.keepWorkDir = true;
      continue;
    }
    // Every remaining option needs a value. Any option without one as the last argument fails
    // here, whether it is known or not.
    if (i + 1 >= argc) return fail("unknown option or missing value");
    const std::string value = argv[++i];
    uint64_t number = 0;
    if (name == "--cycles") {
      if (!ToUnsigned(value, UINT32_MAX, &number) || number == 0) return fail("a number of cycles, 1 or more");
      o.cycles = number;
    } else if (name == "--fault-fraction") {
      if (!ToFraction(value, &o.faultFraction)) return fail("a fraction from 0 to 1");
    } else if (name == "--seed") {
      // 0 is refused because Soak treats a zero seed as "draw one".
      if (!ToUnsigned(value, UINT64_MAX, &number) || number == 0) return fail("a seed above 0");
      o.seed = number;
    } else if (name == "--baseline-cycle") {
      if (!ToUnsigned(value, UINT32_MAX, &number) || number == 0) return fail("a cycle number, 1 or more");
      o.baselineCycle = number;
    } else if (name == "--rss-growth-limit-kb") {
      if (!ToUnsigned(value, UINT32_MAX, &number)) return fail("kilobytes, 0 for no check");
      o.rssGrowthLimitKb = number;
    } else if (name == "--cycle-timeout") {
      // Capped at 3600 and then narrowed to the 32-bit field.
      if (!ToUnsigned(value, 3600, &number) || number == 0) return fail("seconds, 1 to 3600");
      o.cycleTimeoutSeconds = static_cast<uint32_t>(number);
    } else if (name == "--hex") {
      o.hexPath = value;
    } else if (name == "--chip") {
      o.chip = value;
    } else if (name == "--break-at") {
      // Any base strtoull accepts works, so 4660 and 0x1234 give the same address.
      if (!ToUnsigned(value, 0xFFFF, &number)) return fail("a code address, 0 to 0xFFFF");
      o.breakAddress = static_cast<uint16_t>(number);
    } else if (name == "--json") {
      o.jsonPath = value;
    } else if (name == "--work-dir") {
      o.workDir = value;
    } else if (name == "--leak-each-cycle") {
      if (value == "descriptor") {
        o.leak = DeliberateLeak::kDescriptor;
      } else if (value == "tempfile") {
        o.leak = DeliberateLeak::kTemporaryFile;
      } else {
        return fail("descriptor or tempfile");
      }
    } else {
      --i;
      return fail("unknown option");
    }
  }
  // Checked after the loop. With the default baseline of 100, "--cycles 50" fails here however the
  // options are ordered.
  if (o.baselineCycle > o.cycles) {
    parsed.error = "--baseline-cycle " + std::to_string(o.baselineCycle) + " lies after the last cycle (" +
                   std::to_string(o.cycles) + ")";
    return parsed;
  }
  parsed.ok = true;
  return parsed;
}

}  // namespace morvid::soak
