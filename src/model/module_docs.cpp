#include "model/module_docs.h"

namespace kvq {

Json ArchDocTag::emptyJson() { return Json::object(); }
Json StructureDocTag::emptyJson() { return Json::object(); }
Json ElecDocTag::emptyJson() { return Json::object(); }

} // namespace kvq
