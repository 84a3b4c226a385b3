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

// The AI provenance and the canvas view, as the structure document writes them.
Json noAi()
{
    Json ai = Json::object();
    ai["model"] = "";
    ai["reason"] = "";
    return ai;
}

Json defaultView()
{
    Json view = Json::object();
    view["zoom"] = 1.0;
    view["pan"] = origin();
    return view;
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

Json StructureDocTag::emptyJson()
{
    Json fit = Json::object();
    fit["rms"] = 0.0;
    fit["max"] = 0.0;
    Json doc = Json::object();
    doc["schema"] = "kvq.structure/2";
    doc["trajectory"] = emptyArray();
    doc["input"] = "trajectory";
    doc["reason"] = "refine";
    doc["template"] = "";
    doc["confidence"] = 0.0;
    doc["fit"] = std::move(fit);
    doc["ai"] = noAi();
    doc["issues"] = emptyArray();
    doc["generatedAt"] = 0;
    doc["view"] = defaultView();
    return doc;
}

} // namespace kvq
