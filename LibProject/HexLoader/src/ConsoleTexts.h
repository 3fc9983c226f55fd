// Progress texts the loader prints on the console, in the Simplified Chinese
// code page (GBK) as the tool's users read them. Literals are split where a
// letter that is also a hexadecimal digit follows an escaped byte.
#pragma once

namespace hexloader::console {

// "Enter the HEX file name:" - printed when a conversion starts, then "\n".
inline constexpr char kEnterHexName[] = "\xc7\xeb\xca\xe4\xc8\xeb" "HEX\xb8\xf1\xca\xbd\xce\xc4\xbc\xfe\xc3\xfb\xa3\xba";
// "Enter the BIN file name to save:" - printed when the HEX file is read.
inline constexpr char kEnterBinName[] =
    "\xc7\xeb\xca\xe4\xc8\xeb\xb1\xa3\xb4\xe6\xb5\xc4" "BIN\xb8\xf1\xca\xbd\xce\xc4\xbc\xfe\xc3\xfb\xa3\xba";
// "Cannot open file %s!" with a path.
inline constexpr char kOpenFailedPath[] = "\xb4\xf2\xbf\xaa\xce\xc4\xbc\xfe%s\xca\xa7\xb0\xdc!";
// "Cannot open file %d!" with the system error code.
inline constexpr char kOpenFailedCode[] = "\xb4\xf2\xbf\xaa\xce\xc4\xbc\xfe%d\xca\xa7\xb0\xdc!";
// "End-of-file record!"
inline constexpr char kEndOfFileRecord[] = "\xce\xc4\xbc\xfe\xbd\xe1\xca\xf8\xbc\xc7\xc2\xbc!";
// "Extended segment address records are not supported!"
inline constexpr char kSegmentRecordUnsupported[] =
    "\xb2\xbb\xd6\xa7\xb3\xd6\xc0\xa9\xd5\xb9\xb6\xce\xb5\xd8\xd6\xb7\xbc\xc7\xc2\xbc!";
// "Extended linear address record supported!"
inline constexpr char kLinearRecordSupported[] = "\xd6\xa7\xb3\xd6\xc0\xa9\xd5\xb9\xcf\xdf\xd0\xd4\xb5\xd8\xd6\xb7\xbc\xc7\xc2\xbc!";
inline constexpr char kAddressOverSize[] = "file addr over size!";

}  // namespace hexloader::console
