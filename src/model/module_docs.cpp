#include "model/module_docs.h"

namespace kvq {

namespace {

Json origin()
{
    return Json::array({ 0.0, 0.0 });
}

Json emptyArray()
{
    return Json::array();
}

} // namespace

Json ArchDocTag::emptyJson()
{
    Json layer = Json::object();
    layer["id"] = "L0";
    layer["name"] = "默认图层";
    layer["c"] = "#ff4cc9f0";
    Json sketch = Json::object();
    for (const char* key : { "points", "entities", "constraints", "dims" })
        sketch[key] = emptyArray();
    Json doc = Json::object();
    doc["shapes"] = emptyArray();
    doc["strokes"] = emptyArray();
    doc["connectors"] = emptyArray();
    doc["zoom"] = 1.0;
    doc["pan"] = origin();
    doc["gridSnap"] = true;
    doc["gridSize"] = 20.0;
    doc["layers"] = Json::array({ layer });
    doc["activeLayer"] = "L0";
    doc["sketch"] = std::move(sketch);
    return doc;
}

} // namespace kvq
