#include "activity/activity_run.h"

namespace quorix {

Status RunActivityLogs(ReportServices, std::string, std::string, std::string, std::string,
                       std::uint8_t, std::uint8_t, std::uint8_t, NodeSwitchBlock) {
  return Status::Ok();
}

}  // namespace quorix
