#include "users/user_rankings.h"

namespace quorix {

Status RunUserRankings(ReportServices, std::int16_t, std::uint16_t, std::string, std::string,
                       std::string, ExcludedUsersBlock, std::uint8_t, std::uint8_t) {
  return Status::Ok();
}

}  // namespace quorix
