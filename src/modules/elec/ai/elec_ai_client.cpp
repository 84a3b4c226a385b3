/*
 * Asks a chat-completions service for a whole electrical design or for one device, and turns the
 * JSON answer into domain objects. Both operations take the same path: they create a ChatCall with
 * its time limit and reader, check key, address and input, then either start it or let it fail
 * later. The readers fill gaps in the answer, and a design also goes through the device plan or
 * the validation before it is handed over. The readers keep a reference to the clock, so the clock
 * has to outlive each request as well as the client.
 */
#include "modules/elec/ai/elec_ai_client.h"

#include "ai/chat_call.h"
#include "ai/chat_status.h"
#include "modules/elec/domain/elec_cabinet_reasoner.h"
#include "modules/elec/domain/elec_device_plan.h"
#include "modules/elec/domain/elec_reasoner.h"
#include "state/timing.h"
#include "text/number_format.h"
#include "text/utf16.h"

#include <QSet>

namespace kvq {

// toStdString() encodes as UTF-8 and message() decodes UTF-8, so Chinese text survives the trip
// through std::runtime_error.
ElecAiException::ElecAiException(const QString& message)
    : std::runtime_error(message.toStdString())
{
}

namespace {

// Devices the model wrote without an id, with the reader's placeholder or with an id used before
// get ids of their own, so that editing or deleting one of them touches that one alone.
QList<ElecDeviceSpec> withUniqueIds(QList<ElecDeviceSpec> devices)
{
    // Trimming only serves the emptiness test: an id with spaces around it is kept and compared
    // exactly as written.
    const auto usable
        = [](const QString& id) { return !trimUnicode(id).isEmpty() && id != QStringLiteral("D?"); };
    // All given ids are collected before one is generated, so a new id cannot clash with a device
    // further down the list. For the ids "", "D001", "D001" the first device skips the taken D001
    // and gets D002, the second keeps D001, and the third, a repeat, gets D003.
    QSet<QString> taken;
    for (const ElecDeviceSpec& d : devices)
        if (usable(d.id))
            taken.insert(d.id);
    QSet<QString> used;
    qint64 next = 1;
    for (ElecDeviceSpec& d : devices) {
        if (!usable(d.id) || used.contains(d.id)) {
            QString id;
            // The number is padded to three digits, not limited to them: after D999 comes D1000.
            // The counter runs on between devices, so no number is tried twice.
            do
                id = QStringLiteral("D%1").arg(next++, 3, 10, QLatin1Char('0'));
            while (taken.contains(id));
            taken.insert(id);
            d.id = id;
        }
        used.insert(d.id);
    }
    return devices;
}

// Builds the proposal in a fixed order: lists first, then the confidence, which depends on the
// cabinets, then the plan or validation, which needs the filled document. Throws ElecAiException
// when there is nothing to build a design from.
ElecProposal readProposal(const Json& a, const QString& context, const QString& model, const Clock& clock)
{
    const auto listSize = [&](std::string_view key) {
        const Json* list = jsonread::array(a, key);
        return list ? list->size() : 0;
    };
    // Devices alone are not enough: an answer with a device list but neither components nor
    // cabinets is refused. A missing list counts the same as an empty one.
    if (listSize("components") == 0 && listSize("cabinets") == 0)
        throw ElecAiException(QStringLiteral("AI 没有返回 components 或 cabinets"));

    ElecDoc doc;
    // The description is the text the user's page sent, not something read from the answer.
    doc.description = context;
    doc.zones = jsonread::objects<ElecZoneSpec>(a, "zones", &ElecZoneSpec::fromJson);
    doc.cabinetSpecs = jsonread::objects<ElecCabinetSpec>(a, "cabinets", &ElecCabinetSpec::fromJson);
    doc.rules = jsonread::objects<ElecDesignRule>(a, "rules", &ElecDesignRule::fromJson);
    doc.pendingItems = jsonread::objects<ElecPendingItem>(a, "pending", &ElecPendingItem::fromJson);
    doc.devices = withUniqueIds(jsonread::objects<ElecDeviceSpec>(a, "devices", &ElecDeviceSpec::fromJson));
    doc.components = jsonread::objects<ElecComponent>(a, "components", &ElecComponent::fromJson);
    doc.wires = jsonread::objects<ElecWire>(a, "wires", &ElecWire::fromJson);
    // An answer without rules gets the sample set, so the document does not go on with an empty
    // rule list.
    if (doc.rules.isEmpty())
        doc.rules = elecCabinetSampleRules();

    // The model's own estimate is held within 0 to 1, and 0.55 stands in when it gives none.
    const double given = std::clamp(jsonread::real(a, "confidence", 0.55), 0.0, 1.0);
    doc.confidence = given;
    // Issues found in the cabinets lower the model's estimate, by a fifth for each error and a
    // twenty-fifth for each warning. A given 0.8 with one error and two warnings becomes 0.8 * (1
    // - 0.2 - 0.08) = 0.576. Five errors bring the factor to 0, and the lower bound lifts the
    // result to 0.1. That bound holds only here: without cabinets the confidence may be 0.
    if (!doc.cabinetSpecs.isEmpty()) {
        doc.issues = elecCabinetIssues(doc.cabinetSpecs);
        const auto count = [&](ElecIssueLevel level) {
            return static_cast<double>(std::count_if(
                doc.issues.begin(), doc.issues.end(), [&](const ElecIssue& i) { return i.level == level; }));
        };
        doc.confidence = std::clamp(
            given * (1 - 0.2 * count(ElecIssueLevel::error) - 0.04 * count(ElecIssueLevel::warning)), 0.1,
            1.0);
    }
    doc.templateName = jsonread::text(a, "template", QStringLiteral("custom"));
    doc.aiModel = model;
    doc.aiReason = jsonread::text(a, "reason", QString());

    // Devices take precedence: when there are some, the plan is applied even if the answer also
    // holds components. With components alone the document is validated. What remains is a
    // cabinet-only answer, which is wrapped unchanged; doc is moved from there and must not be
    // read afterwards.
    ElecDocPtr result;
    if (!doc.devices.isEmpty())
        result = elecApplyDevicePlan(doc, clock);
    else if (!doc.components.isEmpty())
        result = elecValidate(doc);
    else
        result = std::make_shared<const ElecDoc>(std::move(doc));
    // Template, confidence and reason come from the finished document, so the proposal agrees with
    // it even where the plan or the validation changed them.
    return { result, result->templateName, result->confidence, result->aiReason, model };
}

// Reads one device and fills what the answer left open from the design basis, so that a short
// description still gives a device that follows the page's principles.
ElecDeviceSpec readDevice(const Json& a, const ElecDesignBasis& basis, const Clock& clock)
{
    // The model may wrap the device in a "device" field or answer with the bare object; both are
    // accepted. The lookups below use o, the object actually holding the fields.
    const Json* nested = jsonread::field(a, "device");
    const Json& o = nested ? jsonread::requireObject(*nested, "device") : a;
    ElecDeviceSpec d = ElecDeviceSpec::fromJson(o);
    // The other devices' ids are not at hand here, so the new id is taken from the clock's
    // milliseconds instead of a running number.
    if (trimUnicode(d.id).isEmpty() || d.id == QStringLiteral("D?"))
        d.id = QStringLiteral("D") + QString::number(clock.now().toMSecsSinceEpoch());
    // The test is for the field's presence, not its value: an explicit false from the model has to
    // win over a true in the basis, and the bool alone cannot show whether it was given.
    if (!jsonread::field(o, "signalIsolation"))
        d.signalIsolation = basis.signalIsolation;
    if (!jsonread::field(o, "interposingRelay"))
        d.interposingRelay = basis.interposingRelay;
    // For text an empty value counts as not given, so the basis also replaces a network or
    // fieldbus the model wrote as an empty string.
    if (d.network.isEmpty())
        d.network = basis.network;
    if (d.fieldbus.isEmpty())
        d.fieldbus = basis.fieldbus;
    return d;
}

// Pairs the timeout text with a factory that wraps a message as ElecAiException, so ChatCall can
// report failures in this client's own exception type.
ChatCallWords words(const QString& timeout)
{
    return { timeout,
        [](const QString& message) { return std::make_exception_ptr(ElecAiException(message)); } };
}

// The key trimmed, the address, and why nothing may be sent, if so.
struct Sending {
    QString key;
    QUrl url;
    std::optional<QString> refusal;
};

// The empty key is tested first, so a user who has not set one up is told to do so rather than
// shown a refusal about the key or the address.
Sending prepare(const QUrl& host, const QString& apiKey)
{
    Sending s { trimUnicode(apiKey), chatCompletionsUrl(host), std::nullopt };
    s.refusal
        = s.key.isEmpty() ? QStringLiteral("请先配置 DeepSeek API Key") : chatSendingRefusal(s.key, s.url);
    return s;
}

QString needed(bool yes)
{
    return yes ? QStringLiteral("需要") : QStringLiteral("不需要");
}

} // namespace

// Transport and clock are kept as references and must outlive the client; host and timeouts are
// its own copies.
ElecAiClient::ElecAiClient(HttpTransport& transport, const Clock& clock, QUrl host, ElecAiTimeouts timeouts)
    : _transport(transport)
    , _clock(clock)
    , _host(std::move(host))
    , _timeouts(timeouts)
{
}

std::unique_ptr<ElecAiRequest> ElecAiClient::infer(const QString& apiKey, const QString& context,
    const QString& reasoningEffort, const QString& requirements, const QString& model,
    ProposalDone done) const
{
    // Binding the clock to a local lets the reader capture the clock itself and not this, so
    // reading an answer does not depend on the client still existing. Context and model are
    // captured by copy because the caller's strings may be gone by then.
    const Clock& clock = _clock;
    auto call = std::make_unique<ChatCall<ElecProposal, ElecAiRequest>>(
        maxAnswerBytes, _timeouts.inferMs, words(QStringLiteral("AI 响应超时（100 秒）")),
        [context, model, &clock](const Json& answer) { return readProposal(answer, context, model, clock); },
        std::move(done));
    // The call already exists and owns done at this point, so a refusal reaches the caller through
    // the same callback as a failed request, and nothing is sent.
    const Sending s = prepare(_host, apiKey);
    if (s.refusal) {
        call->failLater(*s.refusal);
        return call;
    }
    // Text of blanks only counts as empty, matching the trimming in inferUserMessage.
    if (trimUnicode(context).isEmpty()) {
        call->failLater(QStringLiteral("请输入工艺 / 设备描述，或先从机构仿真导入执行器"));
        return call;
    }
    call->start(_transport,
        chatCompletionRequest(
            { s.url, s.key, model, inferSystemPrompt(), inferUserMessage(context, requirements), 0.2, 4000,
                reasoningEffort, _timeouts.connectMs, _timeouts.inferMs }));
    return call;
}

// Follows the same steps as infer, with its own time limit, prompts and reader.
std::unique_ptr<ElecAiRequest> ElecAiClient::parseDevice(const QString& apiKey, const ElecDesignBasis& basis,
    const QString& description, const QString& reasoningEffort, const QString& model, DeviceDone done) const
{
    const Clock& clock = _clock;
    auto call = std::make_unique<ChatCall<ElecDeviceSpec, ElecAiRequest>>(
        maxAnswerBytes, _timeouts.parseDeviceMs, words(QStringLiteral("AI 解析超时（60 秒）")),
        [basis, &clock](const Json& answer) { return readDevice(answer, basis, clock); }, std::move(done));
    const Sending s = prepare(_host, apiKey);
    if (s.refusal) {
        call->failLater(*s.refusal);
        return call;
    }
    // Checked after the key, so with both missing the user hears about the key first.
    if (trimUnicode(description).isEmpty()) {
        call->failLater(QStringLiteral("请先输入设备自然语言描述"));
        return call;
    }
    call->start(_transport,
        chatCompletionRequest(
            { s.url, s.key, model, parseDeviceSystemPrompt(), parseDeviceUserMessage(basis, description), 0.1,
                1200, reasoningEffort, _timeouts.connectMs, _timeouts.parseDeviceMs }));
    return call;
}

QString ElecAiClient::_error(int status, const QString& body)
{
    return chatStatusMessage(status, chatFailureDetail(body));
}

QString ElecAiClient::inferUserMessage(const QString& context, const QString& requirements)
{
    // Blank requirements are written out as "无", so the model sees that there are none instead of
    // a heading with nothing after it.
    const QString extra = trimUnicode(requirements);
    return QStringLiteral("页面上下文 / 自然语言补充：\n") + trimUnicode(context)
        + QStringLiteral("\n\n附加要求：") + (extra.isEmpty() ? QStringLiteral("无") : extra)
        + QStringLiteral(
            "\n\n请把上述全部信息转换成：分区、电柜总清单（含柜体 / 供电 / 主断路器 / IO / 变频器 /\n"
            "PLC 或远程站 / 中间继电器 / 备注）、设计规则与待给项；如信息足够，再补拓扑元件与连线。");
}

// States the basis next to the description so the model can apply it; readDevice then fills in
// isolation, relay, network and fieldbus where the answer leaves them out. The field names listed
// at the end are the ones the answer is expected to use, so they have to stay in step with
// ElecDeviceSpec::fromJson.
QString ElecAiClient::parseDeviceUserMessage(const ElecDesignBasis& b, const QString& description)
{
    return QStringLiteral("设备自然语言描述：\n") + trimUnicode(description)
        + QStringLiteral("\n\n当前设计原则：\n- 位号：") + b.tagPrefix + b.tagSeparator
        + QStringLiteral("流水号，起始 ") + QString::number(b.tagStart) + QStringLiteral("\n- 电机变频阈值：")
        + formatFixed(b.vfdThresholdKw, 1) + QStringLiteral(" kW") + QStringLiteral("\n- 品牌：") + b.brand
        + QStringLiteral("\n- 网络：") + b.network + QStringLiteral("\n- 总线：") + b.fieldbus
        + QStringLiteral("\n- 供电：") + b.power + QStringLiteral("\n- 柜体：") + b.cabinetMaterial
        + QLatin1Char(' ') + b.cabinetForm + QStringLiteral("\n- PLC / 远程站：") + b.plc
        + QStringLiteral("\n- 信号隔离：") + needed(b.signalIsolation) + QStringLiteral("\n- 中间继电器：")
        + needed(b.interposingRelay) + QStringLiteral("\n- 补充：") + b.notes
        + QStringLiteral(
            "\n\n请输出一台设备的 JSON，字段：\n"
            "name, function, mechanism（多个机构用分号分隔）, kind\n"
            "(motor|servo|cylinder|valve|sensor|heater|cooler|communication|magnetic|induction|other),\n"
            "functions（从 "
            "motion|motor|servo|cylinder|feedback|communication|heating|cooling|magnetic|induction|"
            "sensor|valve|other 中选）,\n"
            "driveMode（auto|vfd|direct|servo|cylinder|none）, quantity, powerKw, voltage, current,\n"
            "model（型号 / 规格）, supplier（供应商）, cabinet（柜号）, position（位置号）,\n"
            "network, fieldbus, note。\n"
            "\n"
            "规则：电机默认按功率和用途推导是否变频（>=阈值或风机 / 泵 / 提升 / 输送优先变频），\n"
            "用户明确“不要变频 / 直接启动”时 driveMode=direct；伺服 / 气缸按类型；IO 不要输出，\n"
            "由软件本地推导。只输出 JSON 本体。");
}

QString ElecAiClient::parseDeviceSystemPrompt()
{
    return QStringLiteral(
        "你是工业电气设备信息结构化助手。把用户的一段自然语言描述转换成一台设备的 JSON。\n"
        "只输出 JSON，不要 Markdown、注释或解释。不要输出 DI/DO/AI/AO；IO 由软件按规则推导。\n");
}

// The top-level keys of the JSON sample are the ones readProposal looks up, so renaming one means
// changing both places. The sample device has a tag but no id, which is why withUniqueIds has to
// supply ids. Components and wires may stay empty, since a filled cabinets list is enough for
// readProposal.
QString ElecAiClient::inferSystemPrompt()
{
    return QStringLiteral(
        "你是工业电气架构与配电柜设计专家。用户会提供页面上的设计原则、设备清单、\n"
        "机构 / 功能关系、现有电柜归属与补充描述，请把全部信息转成可落地的电气架构\n"
        "与电柜总清单，只返回 JSON。\n"
        "\n"
        "要求：\n"
        "1. 先读取用户的“设计原则 / 基准”“设备清单”“机构 / "
        "功能关系”，所有输出必须遵循这些原则，不得另设一套品牌 / "
        "网络 / 总线 / 隔离规则；\n"
        "2. 先输出 zones（分区），再输出 devices（设备流水账）、cabinets（电柜），必要时补充 components / "
        "wires "
        "供拓扑图使用；\n"
        "2. 每个分区给出 code / name / areaType（洁净区/一般区）/ location / description / powerKw /\n"
        "   io（di/do/ai/ao）；\n"
        "3. 每台设备给出 tag（按 1A123_流水号连续编号，不跳号）/ name / function / drive /\n"
        "   powerKw / voltage / io（di/do/ai/ao）/ cabinet / position / brand / signalIsolation /\n"
        "   interposingRelay / network / fieldbus；每台设备必须有位号；\n"
        "4. 每面电柜给出 code（如 1Q101DQQD1）/ name / zone / devices / location / areaType /\n"
        "   form（落地柜/半高柜/挂装箱）/ material（SUS304 拉丝/碳钢喷塑 RAL7035）/ size /\n"
        "   mounting / powerKw / mainBreaker / feedFrom / feederBreaker /\n"
        "   io（di/do/ai/ao）/ vfd / servo / plc / remoteStation / relay / components / note；\n"
        "5. 识别电柜逻辑：总配电柜出线、柜内分支馈电、上下级断路器配合、双电源、PN 远程站、\n"
        "   变频器上游独立断路器、柜内总断路器、柜底离地 150 mm；\n"
        "6. 识别 1Q601 总配电柜、各分区控制柜、设备自带箱、CIP 等整机外包；\n"
        "7. 尊重用户的设计原则（品牌 / 信号隔离 / 中间继电器 / 网络 / 总线 / 柜体）；\n"
        "8. 识别并输出 rules（供电制式 / 双电源 / PLC 设置 / PN 交换机 / 变频器 / 阀反馈 / 柜体 / 安装）；\n"
        "9. 识别 pending（待给项）与 impact（影响）；\n"
        "10. 对不确定项不要编造，写“待给/待核”，并在 pending 中列出；\n"
        "11. 只输出 JSON 本体，不要 Markdown、注释或解释。\n"
        "\n"
        "JSON 结构：\n"
        "{\n"
        "  \"template\": \"cabinetList\",\n"
        "  \"confidence\": 0.0-1.0,\n"
        "  \"reason\": \"简短中文说明\",\n"
        "  \"zones\": "
        "[{\"code\":\"1Q101\",\"name\":\"原料前处理\",\"areaType\":\"一般区\",\"location\":\"一般生产区\",\n"
        "    \"description\":\"辅助吸吊机、UV 杀菌、皮带输送\",\"powerKw\":11.57,\n"
        "    \"io\":{\"di\":0,\"do\":0,\"ai\":0,\"ao\":0}}],\n"
        "  \"devices\": [{\"tag\":\"1A123_1\",\"name\":\"辅助吸吊机\",\"function\":\"提升上料\",\n"
        "    \"drive\":\"变频\",\"powerKw\":4.0,\"voltage\":\"380V\",\n"
        "    \"io\":{\"di\":2,\"do\":2,\"ai\":1,\"ao\":0},\"cabinet\":\"1Q101DQQD1\",\n"
        "    \"position\":\"一般生产区\",\"brand\":\"施耐德\",\"signalIsolation\":true,\n"
        "    \"interposingRelay\":true,\"network\":\"PROFINET\",\"fieldbus\":\"PROFINET\"}],\n"
        "  \"cabinets\": [{\"code\":\"1Q101DQQD1\",\"name\":\"原料前处理控制柜\",\"zone\":\"1Q101\",\n"
        "    \"devices\":[\"1Q101_1 辅助吸吊机\",\"1Q101_4 皮带输送机\"],\n"
        "    \"location\":\"一般生产区\",\"areaType\":\"一般区\",\"form\":\"落地柜\",\n"
        "    \"material\":\"碳钢喷塑 RAL7035\",\"size\":\"800×600×2000\",\n"
        "    \"mounting\":\"落地，柜底离地 150 mm\",\"powerKw\":11.57,\n"
        "    \"mainBreaker\":\"MCCB 40 A/3P\",\"feedFrom\":\"1Q601\",\n"
        "    \"feederBreaker\":\"MCCB 63 A/3P · YJV 5×16\",\n"
        "    \"io\":{\"di\":0,\"do\":0,\"ai\":0,\"ao\":0},\n"
        "    \"vfd\":1,\"servo\":0,\"plc\":\"PN 远程站\",\"remoteStation\":\"ET200SP\",\"relay\":2,\n"
        "    \"components\":[\"总接触器\",\"CT 50/5A\",\"双电源\",\"SITOP 24V\"],\n"
        "    \"note\":\"1Q101DQQD2/DQQD3 由本柜分支馈电\"}],\n"
        "  \"rules\": [{\"key\":\"供电\",\"value\":\"380V/50Hz/三相五线 TN-S\"}],\n"
        "  \"pending\": [{\"content\":\"上级变压器容量\",\"impact\":\"主断路器分断能力\"}],\n"
        "  \"components\": [],\n"
        "  \"wires\": []\n"
        "}\n");
}

} // namespace kvq
