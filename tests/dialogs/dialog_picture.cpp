// Renders the TK7326 Register Config dialog as the user sees it into a BMP
// file (the README's picture): the real dialog from the resources, opened by
// OpenTargetSettings over a small project, copied from the window once drawn.
// Usage: dialog_picture OUT.bmp
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "TargetSettings.h"
#include "chipconfig/ChipCatalogue.h"

namespace {

// Capture first runs this many milliseconds after SetTimer, then again at each period until the
// dialog is found.
constexpr UINT kSettleMs = 700;
// Shared between main and the timer callback: the output path in, the success flag out.
const char* g_out = nullptr;
bool g_written = false;

// The window rectangle includes the frame, and GetWindowDC copies it too. A positive height makes
// a bottom-up 32-bit DIB. RedrawWindow with RDW_UPDATENOW paints before BitBlt, and GdiFlush
// finishes GDI work before the pixels are read. The file is written even if the blit failed; the
// result is then false.
bool WriteBitmap(HWND window, const char* path) {
  RECT rect;
  GetWindowRect(window, &rect);
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* pixels = nullptr;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
  HGDIOBJ old = SelectObject(memory, bitmap);
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
  HDC windowDc = GetWindowDC(window);
  const bool drawn = BitBlt(memory, 0, 0, width, height, windowDc, 0, 0, SRCCOPY) != FALSE;
  ReleaseDC(window, windowDc);
  GdiFlush();
  const std::size_t size = static_cast<std::size_t>(width) * height * 4;
  BITMAPFILEHEADER file{};
  file.bfType = 0x4D42;
  // A 32-bit BI_RGB image has no colour table, so the pixels follow the two headers directly.
  file.bfOffBits = sizeof file + sizeof info.bmiHeader;
  file.bfSize = static_cast<DWORD>(file.bfOffBits + size);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(&file), sizeof file);
  out.write(reinterpret_cast<const char*>(&info.bmiHeader), sizeof info.bmiHeader);
  out.write(static_cast<const char*>(pixels), static_cast<std::streamsize>(size));
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return drawn && out.good();
}

void CALLBACK Capture(HWND, UINT, UINT_PTR timer, DWORD) {
  // 32770 is the atom of the standard dialog window class, so only a dialog with this exact
  // caption matches.
  HWND dialog = FindWindowA(MAKEINTATOM(32770), "TK7326 Register Config");
  if (dialog == nullptr) return;
  // Killing the timer first makes the capture happen once. The posted Cancel ends the modal loop
  // so OpenTargetSettings returns.
  KillTimer(nullptr, timer);
  g_written = WriteBitmap(dialog, g_out);
  PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: dialog_picture OUT.bmp\n");
    return 2;
  }
  g_out = argv[1];
  // Only the ini file is written; the project path given to OpenTargetSettings names
  // Counter.uvproj in the same directory.
  const std::filesystem::path project = std::filesystem::temp_directory_path() / "morvid-dialog-picture";
  std::filesystem::create_directories(project);
  // Partial protection up to sector 12, warning at 9 V, the external clock.
  std::ofstream(project / "Kv73ProjCfg.ini", std::ios::binary)
      << "[KV73xxUIOpt]\nLOCK_ENABLE=1\nLOCK_BYTE=1\nLOCK_END_SEC=12\nLVW_EN=1\nLVR_SEL=2\nLVW_SEL=2\n"
         "FCK_MODE=1\nXT_CUR_CFG=0\nWDT_EN=1\nPRE_CHIP=13\n";
  // The chip type is set before opening so the TK7326 dialog comes up, with the caption Capture
  // searches for.
  chipconfig::SetChipType(chipconfig::kChipTK7326);
  // A thread timer with no window, dispatched by the modal loop that OpenTargetSettings runs.
  SetTimer(nullptr, 0, kSettleMs, &Capture);
  morvid::OpenTargetSettings((project / "Counter.uvproj").string().c_str());
  std::filesystem::remove_all(project);
  if (!g_written) std::fprintf(stderr, "dialog_picture: the dialog could not be drawn\n");
  // Exit 0 only when the bitmap was drawn and written; a wrong argument count returns 2 earlier.
  return g_written ? 0 : 1;
}
