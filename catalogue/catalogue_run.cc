#include "catalogue/catalogue_run.h"

namespace quorix {

Status RunFileCatalogue(ReportServices, std::string, std::string, std::string, std::string,
                        std::uint8_t, AreaSwitchBlock, std::string, std::string) {
  return Status::Ok();
}

}  // namespace quorix
