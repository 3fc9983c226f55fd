/*
 * Turns the driver's message boxes and progress callbacks into output and progress events. Each
 * ProgressStart closes any job still open and names the new one "morvid-N" from a running count.
 * Updates and the end go out only while a job is open and the client takes progress events.
 * Otherwise a job shows as a single output line.
 */
#include "dap/DapEvents.h"

#include "report/Reporter.h"

namespace morvid::dap {

void DapEvents::Box(const std::string& caption, const std::string& text, bool isError) {
  channel_.Output((caption.empty() ? "" : caption + ": ") + text + "\n", isError ? "stderr" : "important");
}

void DapEvents::ProgressStart(const std::string& caption) {
  if (!id_.empty()) ProgressEnd();
  id_ = "morvid-" + std::to_string(++jobs_);
  const std::string phase = cli::PhaseOfCaption(caption);
  if (progress_) {
    channel_.Event("progressStart",
                   {{"progressId", id_}, {"title", "Download: " + phase}, {"message", caption}, {"percentage", 0}});
  } else {
    channel_.Output("download: " + phase + "\n");
  }
}

void DapEvents::ProgressPosition(uint32_t percent) {
  if (progress_ && !id_.empty()) channel_.Event("progressUpdate", {{"progressId", id_}, {"percentage", percent}});
}

void DapEvents::ProgressEnd() {
  if (id_.empty()) return;
  if (progress_) channel_.Event("progressEnd", {{"progressId", id_}});
  id_.clear();
}

}  // namespace morvid::dap
