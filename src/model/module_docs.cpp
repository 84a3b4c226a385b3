/*
 * Builds the JSON of an electrical document that has no content yet. The helpers each return a
 * fresh value, and emptyJson assembles them: it fills the default design basis first, moves it
 * into the document, then adds the empty lists, the blank AI record and the default view. Nothing
 * is shared between calls, so a caller can change its copy without affecting the next one.
 */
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

// The AI provenance and the canvas view, as the structure and electrical documents write them.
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

Json ElecDocTag::emptyJson()
{
    // The built-in design basis.
    Json basis = Json::object();
    basis["tagPrefix"] = "1A123";
    basis["tagSeparator"] = "_";
    basis["tagStart"] = 1;
    basis["vfdThresholdKw"] = 1.5;
    basis["brand"]
        = "同柜统一品牌；低压元件施耐德 / 西门子 / ABB；PLC 优先西门子 S7-1500 / S7-1200；变频器与 PLC "
          "同品牌或经 PN 认证。";
    basis["signalIsolation"] = true;
    basis["interposingRelay"] = true;
    basis["network"] = "PROFINET 环网；每面柜内 4 口 PN 交换机，变频器 / 远程站 / 触摸屏接入整线。";
    basis["fieldbus"] = "PROFINET（主）；仪表 / 称重可 Modbus RTU；远程 IO 用 ET200SP。";
    basis["power"] = "AC 380/220V 50Hz，TN-S；控制电源 DC24V；PLC / 远程站与继电器 / 电磁阀分两组电源。";
    basis["cabinetMaterial"] = "一般区碳钢喷塑 RAL7035；洁净区 SUS304 拉丝。";
    basis["cabinetForm"] = "落地柜，柜底离地 150 mm；半高柜 / 箱固定于平台或墙面。";
    basis["plc"] = "S7-1500 / S7-1200 + PN 远程站；按分区设置主 PLC。";
    basis["notes"] = "";
    Json doc = Json::object();
    doc["schema"] = "kvq.elec/1";
    doc["description"] = "";
    doc["devices"] = emptyArray();
    doc["mechanisms"] = emptyArray();
    doc["basis"] = std::move(basis);
    // These keys hold an empty array rather than being absent, so a reader can iterate over them
    // without testing for the key.
    for (const char* key : { "components", "wires", "zones", "cabinetSpecs", "rules", "pending" })
        doc[key] = emptyArray();
    doc["template"] = "";
    // A floating-point zero, whereas generatedAt below starts as an integer zero.
    doc["confidence"] = 0.0;
    doc["ai"] = noAi();
    doc["issues"] = emptyArray();
    doc["generatedAt"] = 0;
    doc["view"] = defaultView();
    return doc;
}

} // namespace kvq
