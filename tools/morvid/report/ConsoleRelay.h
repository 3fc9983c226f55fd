// The driver's console texts on their way to the program's output. The
// driver prints device search lines and the program-file loader's texts on
// the process's standard output, in the Simplified Chinese code page (GBK);
// the relay takes the standard output (the program keeps the original for
// its own output), cuts what arrives at whole characters, converts it to
// UTF-8 and hands it to the Reporter, which routes it by output mode.
#pragma once
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "report/Reporter.h"

namespace morvid::cli {

// The length of the longest start of `gbk` made of whole characters: a
// lead byte (0x81-0xFE) takes the byte after it along.
std::size_t WholeCharacters(std::string_view gbk);

class ConsoleRelay {
 public:
  // Gives the standard output back when Attach's answer ends: the texts stop
  // before the Reporter does.
  class Attachment {
   public:
    explicit Attachment(ConsoleRelay* relay) : relay_(relay) {}
    ~Attachment() { relay_->Release(); }
    Attachment(const Attachment&) = delete;
    Attachment& operator=(const Attachment&) = delete;

   private:
    ConsoleRelay* relay_;
  };

  ConsoleRelay() = default;
  ~ConsoleRelay() { Release(); }
  ConsoleRelay(const ConsoleRelay&) = delete;
  ConsoleRelay& operator=(const ConsoleRelay&) = delete;

  // Takes the process's standard output; returns the stream of the original
  // one, or null when it cannot be taken (the driver then prints there).
  std::FILE* Capture();
  // Texts go to `out` from now on, those that came before first.
  [[nodiscard]] Attachment Attach(Reporter& out);
  // Texts go to `sink` instead (any thread), for a front end that is no
  // Reporter (the debug adapter's output events).
  [[nodiscard]] Attachment Attach(std::function<void(const std::string& utf8)> sink);
  // Bytes the standard output received (any thread).
  void Feed(std::string_view gbk);
  // Returns once what was printed so far has reached the Reporter (bounded).
  void Drain();
  // Gives the standard output back; nothing reaches the Reporter afterwards.
  void Release();

 private:
  std::mutex lock_;
  std::string waiting_;  // a cut character, or everything before Attach
  Reporter* out_ = nullptr;
  std::function<void(const std::string&)> sink_;
  bool captured_ = false;
};

}  // namespace morvid::cli
