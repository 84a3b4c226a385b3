/*
 * Holds the help texts as a table and shows them in a modal dialog with section names on the left
 * and one page at a time on the right. The table is built on first use and shared from then on.
 * The dialog's constructor adds one navigation entry and one page per section, so an index means
 * the same section in the table, _navItems and _pages. A click goes to select(), which stores
 * _selected, and refreshNav() then restyles the entries and switches the page. The last section's
 * page comes from about() instead of the table.
 */
#include "ui/help_pages.h"

#include "persistence/storage.h"
#include "platform/user_folders.h"
#include "theme/qt_theme.h"
#include "ui/app_logo.h"
#include "ui/icons.h"
#include "ui/ui_font.h"
#include "ui/widgets.h"
#include "update/update_service.h"

#include <QDesktopServices>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace kvq {

namespace {

// Takes narrow literals as UTF-8, so the source has to be compiled with UTF-8 literals or the
// Chinese text comes out garbled.
HelpItem item(const char* title, const char* body)
{
    return { QString::fromUtf8(title), QString::fromUtf8(body) };
}

// The system this build runs on, as the About page and the help name it.
QString platformName()
{
#if defined(Q_OS_WIN)
    return QStringLiteral("Windows");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("macOS");
#else
    // Any build that is neither Windows nor macOS is named Linux.
    return QStringLiteral("Linux");
#endif
}

// The folder this run keeps its per-user files in.
QString dataFolderHelp()
{
    const Storage& storage = Storage::instance();
    // Before the storage is initialised it has no folder to report, so the path is composed from
    // the user's data root. helpSections() keeps the text it first builds, so the state of the
    // storage at that moment decides which path the help shows.
    const QString folder = storage.initialized()
        ? storage.appDir()
        : joinPath(SystemUserFolders().dataRoot(), QStringLiteral("ZVK"));
    return QStringLiteral("桌面（") + platformName() + QStringLiteral("）：") + folder
        + QStringLiteral(
            "（autosave 快照、recent 最近列表、library 素材库；旧目录自动复制迁移；仅当前用户可访问）。"
            "安卓：公共目录 Documents/ZVK（兼容旧目录读取）。");
}

// Overload for a body composed at run time, such as dataFolderHelp(). Two plain literals still
// pick the const char* version, because that needs no conversion to QString.
HelpItem item(const char* title, const QString& body)
{
    return { QString::fromUtf8(title), body };
}

// The order here is the order of the navigation entries and pages. The last section has to remain
// the about entry: HelpDialog puts the about page at the last index whatever that section
// contains. A section appended after it would show the about page under its own name and leave the
// real about entry with an empty page.
QList<HelpSection> buildSections()
{
    // Each entry is a section name followed by its items in display order. Adjacent literals are
    // joined without a separator, so a space needed at a line break has to stand inside one of
    // them. The last list is empty because its page is not made from items.
    return {
        { QStringLiteral("首页与模块"),
            {
                item("打开软件是空白首页",
                    "软件采用「空白启动」：打开后进入首页（不再直接进时序图）。在首页选择要新建的文档类型，或"
                    "打开已有文档。"),
                item("设计模块",
                    "首页与左上角品牌菜单当前列出：架构图、时序图、机构仿真、结构推理、电气架构推理；PID "
                    "图已注册但暂时灰色显示（未开放）。"),
                item("新建 / 打开 / 最近",
                    "首页点模块卡片即新建该类文档；「打开文档…」先选文档类型再选文件；「最近打开」列出最近的"
                    "文件，可逐个移除或全部清空。"),
                item("切换模块 / 回首页",
                    "左上角 Logo 按钮打开品牌菜单：回首页、五个设计模块（P&ID "
                    "灰显）与软件设置；有未保存修改时切换模块会先询问。"),
                item("文档格式",
                    "时序图保存为 *.seq.json（只含时序内容）；架构图保存为 "
                    "*.arch.json（只含架构内容）；机构仿真保存为 *.linkage.json（只含机构内容）；旧版 "
                    ".zvk.json 文件可继续打开。"),
                item("数据保存在哪里", dataFolderHelp()),
                item("结构推理怎么输入",
                    "结构推理有两种模式：给定机构做轨迹推理，或从目标轨迹自由推理。目标轨迹可手绘、取机构仿真"
                    "的轨迹或选预设，并可编辑轨迹点。"),
                item("结构推理怎么和机构仿真配合",
                    "可把机构仿真的机构载入为草图、由草图生成目标轨迹、把草图送回机构仿真；找不到解时可做杆长"
                    "穷举搜索。"),
                item("结构推理结果去哪",
                    "结果可送到机构仿真，或作为机构块插入架构图，并保存为 .struct.json；未配置 AI Key 时 AI "
                    "不可用，手绘、预设与本地草案仍可使用。"),
                item("傅里叶展开是什么",
                    "对目标轨迹做最小二乘傅里叶拟合：默认最多 256 阶，逐阶增加直到最大偏差不超过跨度的 "
                    "0.5%；显示偏差比、RMS 与系数，拟合曲线以品红色叠加在画布上，可一键提高阶数。"),
                item("电气架构推理输出什么",
                    "输出 IO 表、柜体清单、拓扑与简化拓扑；可导出 Markdown、XLS 与拓扑 "
                    "PNG；输入为区域描述，内置制药厂示例。"),
                item("PID 图为什么点不进去",
                    "P&ID 模块已单独注册，暂时灰显（未开放）；管道、仪表与回路将在后续版本提供。"),
                item("AI 配置在哪里改",
                    "右上角品牌菜单 →「软件设置」→「AI 模型（DeepSeek）」：填 API Key、选 DeepSeek Flash "
                    "V4.1 / Pro、选 Low / High / Max。所有模块共用；Key "
                    "保存在本机应用目录，不写入工程文件。"),
            } },
        { QStringLiteral("时序图 · 动作"),
            {
                item("我要新建方案",
                    "工具栏「新建」创建空白时序方案；「打开」按模块读取 .seq.json、.arch.json 或 "
                    ".linkage.json 文件，也能打开旧版 .zvk.json。"),
                item("我要先看看示例", "首次启动会载入一个可编辑的示例循环：五个动作的装配线。"),
                item("我要新增动作",
                    "在画布空白处双击，在点击的相位新增动作；左栏「新建」在 0° 新增，默认放在最外侧泳道。"),
                item("我要删除动作",
                    "选中动作后用左栏「删除」、行尾删除图标、Delete "
                    "键或右键菜单删除；至少保留一个动作和一条泳道。"),
                item("我要改动作属性",
                    "双击条形或圆弧、或双击左栏的动作行，打开动作编辑器；行尾的编辑图标也可以。"),
                item("我要编辑工位",
                    "「文档设置」→「编辑工位」：增删、改名、改色与排序；被删除工位的动作移到第一个工位。"),
                item("我要改时间轴长度", "左侧「文档设置」入口（或按 F2）→「循环与相位」→ 循环时长 → 应用。"),
                item("我要调相位 / 时长",
                    "拖动色块平移相位，拖动条形右端改时长；圆周视图拖动圆弧两端；右栏滑块可微调。"),
                item("泳道加宽（并列动作）",
                    "双击条形视图左侧的泳道序号（或「N 槽」徽标）选择 1~5 槽；拖动可同时改变泳道与槽位。"),
                item("空泳道的保留 / 移除",
                    "F2 文档设置 →「泳道」→ "
                    "保留空泳道（默认开）：动作全部移走的泳道保留，序号不变；关闭则自动移除。"),
                item("我要加前置依赖（输入）",
                    "在右栏「前置依赖 · 输入」或右键菜单「添加依赖」添加；FS 为绿色实线（完成后开始），SS "
                    "为琥珀色虚线（提前开始，带偏移时间如「+0.33s」）。"),
                item("连线重叠怎么办",
                    "选中依赖线后沿法向拖动（圆周视图沿径向）；双击或「复位走线偏移」恢复；同组连线自动错开"
                    "。"),
                item("我要编辑相位分区",
                    "「文档设置」→「编辑相位分区」：增删、改名、设起止角度；分区可重叠或留空，超过 360° "
                    "的角度折入下一循环。"),
            } },
        { QStringLiteral("时序图 · 视图导出"),
            {
                item("我要切换视图",
                    "工具栏分段开关「条形节拍 / 圆周节拍 / "
                    "流程图」；三个视图共用一份文档，流程图自动生成且只读，每次切换都会适应窗口。"),
                item("我要缩放 / 平移", "Ctrl+滚轮以指针为中心缩放；直接滚轮或在空白处拖动平移。"),
                item("我要完整显示", "工具栏「适应视图」按内容（含刻度、箭头与跨循环标签）计算缩放与居中。"),
                item("我要开关标注",
                    "左栏「显示选项」可开关双刻度、依赖箭头、圆环背景、层标签、跨循环高亮等。"),
                item("我要 AI 生成",
                    "工具栏「AI 生成」使用软件设置中的全局 Key、模型与推理强度（默认 DeepSeek Flash "
                    "V4.1，可选 Pro，强度 Low / High / Max）；未配置 Key 时底部给出提示。"),
                item("我要看节拍统计",
                    "画布左下角「节拍统计」按钮打开统计窗口：循环时间、动作数、关键路径、最大并行度、相位覆盖"
                    "率与瓶颈工位。"),
                item("我要导出 SVG / PNG",
                    "工具栏「导出」菜单：SVG（矢量、分层、带语义 id）或 "
                    "PNG（两倍像素密度的位图），三个视图均可导出。"),
                item("我要导出 drawio",
                    "仅流程图视图：「导出」→「导出 drawio」，生成可在外部流程图编辑器中继续编辑的文件。"),
                item("我要保存 / 恢复",
                    "「保存」写入 .seq.json 并生成 .bak；每 5 "
                    "秒自动快照（异常退出可恢复）；「软件设置」中可开启「自动保存」（默认每 10 "
                    "分钟一次，需先手动保存过一次路径）。"),
            } },
        { QStringLiteral("架构图 · 绘制识别"),
            {
                item("工具条怎么用",
                    "架构图工具条有选择、画笔、连线与橡皮，旁边的确认按钮「识别 N」（N "
                    "为待识别的墨迹笔画数）。"),
                item("手绘识别",
                    "用画笔绘制，松手后笔画识别为标准图形（矩形、圆、箭头、折线、曲线、云、圆柱等）；未识别的"
                    "保留为墨迹，可擦除。"),
                item("多笔组合识别",
                    "支持两笔画成的图形（如两笔矩形）、由盖与筒身组成的圆柱，以及 2.5 "
                    "秒内与上一笔生成的图形合并。"),
                item("平板手写总识别不准",
                    "在左栏「手绘识别」关闭「松手自动识别」，笔画先保留为墨迹，再用工具栏「识别（N）」一次确"
                    "认。"),
                item("图形库",
                    "左栏「图形库」提供标准图形（矩形、圆角矩形、椭圆、圆、三角形、菱形、六边形、圆柱、云）与"
                    " IT 符号（服务器、客户端、手机、防火墙、交换机、消息队列），单击即插入。"),
                item("橡皮",
                    "「橡皮」工具：拖过图形 / 墨迹 / 连线即擦除；一次连续擦除算一步撤销（Ctrl+Z "
                    "可整段回退）。"),
                item("文字怎么输入", "双击图形编辑其文字，双击连线编辑标签，双击空白处新建文字。"),
                item("图层",
                    "左栏「图层」：新建、显示（眼睛）、锁定（锁）、颜色、双击改名；隐藏的图层不绘制也不能选中"
                    "，锁定的图层绘制但不能选中，仍可作为吸附参考。"),
                item("标尺与辅助",
                    "四边标尺单位固定为 mm（垂直轴数值在右侧）；F8 正交移动 / F10 "
                    "极轴追踪（角度在左栏设置）；支持网格吸附与磁力对齐线。"),
                item("默认图纸",
                    "新建架构图的画布为 A0 图纸（1189×841 mm，1 世界单位 = 1 "
                    "mm），自动适配视口；画布上绘制浅色 A0 边界。"),
            } },
        { QStringLiteral("架构图 · 编辑导出"),
            {
                item("连线规则",
                    "连线始终正交，垂直进出图形边框并在同一图形上错开；端点、拐点与线段都可拖动，带磁力对齐与"
                    "虚线参考；指针移到连线上显示抓取光标。"),
                item("对齐 / 均布",
                    "框选或 Ctrl "
                    "多选后，右栏提供八个按钮（左、水平居中、右、上、垂直居中、下、水平均布、垂直均布），以选"
                    "区边界为准；均布至少需要三个图形。"),
                item("层级 / 复制 / 删除",
                    "右栏「上移一层 / 下移一层」；拖动移动，白色手柄缩放；Delete 删除选中；Ctrl+A 全选。"),
                item("我要导出 DXF",
                    "「导出」→「导出 DXF」写出 DXF R12（图层、图形、连线、文字），可在 CAD 软件中继续编辑。"),
                item("我要导出 SVG / PNG",
                    "顶部「导出」→ SVG（矢量）/ PNG（位图）；导出使用纯白背景，与屏幕主题无关。"),
                item("我要保存 / 恢复",
                    "「保存」写入 .arch.json 并生成 .bak；自动快照与「自动保存」设置与时序图通用。"),
            } },
        { QStringLiteral("机构仿真 · 工具 / 驱动 / 受力"),
            {
                item("机构仿真工具怎么分类",
                    "左栏「绘制工具」分六组（机构、约束、标注、元件、传动、驱动）；工具栏只保留选择与删除、仿"
                    "真、缩放与适应、动画及发送到架构图。"),
                item("滑块怎么操作",
                    "滑块工具从 A 到 B "
                    "拖出有限长导轨；拖导轨移动导轨，拖滑块沿导轨滑动；导轨长度与角度只在编辑对话框或右栏修改"
                    "，右栏还提供 0、45、90、135、180° 与「滑块移到导轨中点」。"),
                item("杆件长度怎么设置",
                    "杆件是刚性的：长度只能在对话框（双击）或右栏「长度 / "
                    "定长」中修改；拖动端点绕另一端转动或整体移动，不可达位置投影到圆弧上。"),
                item("几何约束怎么用",
                    "约束工具（平行、垂直、相切、刚性锁定、固定角度）依次点选两个元素；支持杆与圆、圆与圆相切"
                    "；固定角度会询问角度值；右栏「几何约束」列表可停用、删除或编辑。"),
                item("尺寸和参数怎么改",
                    "尺寸只能通过双击或模型树「编辑参数…」修改；拖动与仿真不会改变长度、半径、凸轮轴或导轨；"
                    "无法满足的仿真会停止并说明原因。"),
                item("尺寸标注怎么用",
                    "尺寸工具可吸附导轨端点、杆件铰点、轮与凸轮中心，并显示方框吸附标记；尺寸线与文字可拖动；"
                    "尺寸是硬约束，双击或右栏「尺寸」页编辑，冲突会提示而不会强行满足。"),
                item("杆件怎么和零件刚性连接",
                    "在右栏铰点约束中把铰点处的杆件刚性连接，或把杆件一端刚接；运行时保持刚接，「铰接（自由转"
                    "动）」可解除；伞齿轮不会驱动平面杆件。"),
                item("齿轮 / 伞齿轮转动方向",
                    "外啮合反向；内啮合、链、带同向。伞齿轮只绕自身轴线旋转，画布用轴线 + "
                    "双向箭头显示，不会让平面杆件做垂直于齿轮平面的运动。"),
                item("驱动与曲线",
                    "选中元素后「设为原动件」；旋转或直线驱动可设速度、相位、往复或表达式 "
                    "f(t)；「运动曲线…」可拖动编辑曲线，或按正弦、三角、梯形设置周期与幅值 / 行程。"),
                item("AI 生成运动",
                    "驱动面板「AI 生成运动…」把行程或角度、周期与曲线的描述变成运动：有 Key 时用 AI 服务，无 "
                    "Key 时可离线「本地解析」。"),
                item("质量 / 铰点受力",
                    "可为每个元素设质量；开启重力后显示总质量、重量与近似铰点反力；运动分析可绘制「支反力」并"
                    "导出 CSV。"),
                item("运动分析图表",
                    "曲线按单位分页（位移 mm / 位移 ° / 速度 mm/s / 速度 °/s / 加速度 / 支反力 "
                    "N），每条显示当前、最小、最大与平均值；点击图例显示或隐藏曲线。"),
                item("带轮 / 链轮 / 弹簧 / 阻尼器",
                    "带轮与链轮从已有轮心拖出；弹簧连接两个铰点，可设自由长度、刚度 k 与预紧力 "
                    "F0；阻尼器可设系数 c、指数 n 与仅压缩。"),
                item("模型树",
                    "右栏页签「对象 / 模型树 / 仿真 / 约束 / 尺寸 / 驱动 / "
                    "导出」；模型树根卡片展开、分组折叠，「一键收拢」全部折叠；眼睛隐藏而不删除；右键菜单可编"
                    "辑参数、显示 / 隐藏或删除。"),
                item("字体太小 / 太大",
                    "右上角品牌菜单 →「软件设置」→「界面字体」选 小（90%）/ 标准（100%）/ 大（108%）/ "
                    "特大（116%）。默认标准，只改字号不改布局密度；设置保存在本地，下次启动继续生效。"),
                item("导出全部对象 / 红框",
                    "PNG 与 GIF "
                    "默认框住全部对象（含导轨端点与驱动箭头）；「导出框」工具拖出红框，只导出框内；「清除导出"
                    "框」恢复自动取景。"),
                item("标尺 / 重力",
                    "画布四周为毫米标尺，指针处显示实时坐标线，左下角为世界坐标轴；开启重力后右上角显示重力方"
                    "向与 g 值箭头。"),
            } },
        { QStringLiteral("界面与快捷键"),
            {
                item("我要隐藏 / 显示侧栏",
                    "工具栏右侧两个侧栏按钮，分别控制左、右侧栏；图钉可钉住侧栏（固定占位）或悬浮（鼠标移开自"
                    "动收起）。"),
                item("拖拽 / 缩放", "左键拖拽移动或绘制；Ctrl+滚轮缩放；中键 / 右键拖拽平移。"),
                item("撤销 / 保存",
                    "Ctrl+Z / Ctrl+Y 撤销重做；Ctrl+S 保存；Ctrl+O / Ctrl+N 打开 / 新建；Delete 删除选中。"),
                item("功能键",
                    "F1 帮助（本窗口）；F2 文档设置（时序图：单位 / 循环 / 泳道 / 相位分区）；F3 切换深 / "
                    "浅主题。"),
                item("检查更新",
                    "首页右上角更新图标，或帮助 / 设置中「检查更新」：检测到新版本可直接下载升级（下载限速 "
                    "320KB/s）。"),
            } },
        { QStringLiteral("关于"), {} },
    };
}

// Plain text format stops QLabel from guessing at rich text, so characters such as "<" or "&" in
// the help texts appear literally. Word wrap lets the label shrink to its column instead of
// forcing the page as wide as its longest line.
QLabel* wrapped(const QString& text, double px, int weight = 400, const char* role = "")
{
    QLabel* label = makeLabel(text, px, weight, role);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// The fixed width forms the left column: rows given the same width start their bodies at the same
// x. A title longer than the column wraps, and the top alignment keeps it level with the first
// line of its body.
QLabel* accentTitle(const QString& text, int width)
{
    QLabel* label = makeLabel(text, 12.5, 600);
    // The accent colour is written into the style sheet when the label is made, so a later theme
    // change does not recolour it.
    label->setStyleSheet(QStringLiteral("color:%1").arg(qcolor(tok().accent).name()));
    label->setFixedWidth(width);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    return label;
}

// Callers fill content and its layout before passing it in, because QScrollArea does not show a
// widget whose layout is added after setWidget(). The area takes ownership of content. Resizable
// mode makes content follow the width of the viewport, which lets the wrapped labels break their
// lines anew.
QScrollArea* scrolling(QWidget* content)
{
    auto* scroll = new QScrollArea;
    scroll->setWidget(content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    return scroll;
}

// Turns one table section into a page: a row per item, with the title in a 150 pixel column and
// the body in the remaining width. A section without items gives a blank page.
QWidget* section(const HelpSection& s)
{
    auto* content = new QWidget;
    auto* list = new QVBoxLayout(content);
    list->setSpacing(12);
    for (const HelpItem& i : s.items) {
        auto* row = new QHBoxLayout;
        row->addWidget(accentTitle(i.title, 150), 0, Qt::AlignTop);
        QLabel* body = wrapped(i.body, 12.5);
        body->setStyleSheet(QStringLiteral("line-height:150%"));
        row->addWidget(body, 1);
        list->addLayout(row);
    }
    // Takes up the spare height, so a short section stays at the top instead of spreading its rows
    // over the page.
    list->addStretch(1);
    return scrolling(content);
}

// Builds the last page from fixed texts, the running version and the platform name. openSite is
// copied into two connections, one for the globe and one for the link text, so both open the same
// page. The buttons become part of the dialog, and their connections end with them, before
// openSite could be called on a dialog that is gone.
QWidget* about(const std::function<void()>& openSite)
{
    auto* content = new QWidget;
    auto* list = new QVBoxLayout(content);
    list->setSpacing(12);
    auto* header = new QHBoxLayout;
    header->addWidget(new AppLogo(48));
    auto* titles = new QVBoxLayout;
    titles->addWidget(makeLabel(QStringLiteral("KVQTessaly · Tessaly"), 17, 700));
    titles->addWidget(makeLabel(QStringLiteral("V") + runningVersion() + QStringLiteral("（") + platformName()
            + QStringLiteral(" 版）"),
        12, 400, "muted"));
    header->addLayout(titles, 1);
    list->addLayout(header);
    // Appends one label and value row to the page, so the order of the calls is the order on
    // screen. The 120 pixel label column is separate from the 150 pixels of the help sections.
    const auto field = [list](const QString& label, const QString& value) {
        auto* row = new QHBoxLayout;
        row->addWidget(accentTitle(label, 120), 0, Qt::AlignTop);
        QLabel* v = wrapped(value, 12.5);
        // Makes the value selectable, so it can be copied with the mouse.
        v->setTextInteractionFlags(Qt::TextSelectableByMouse);
        row->addWidget(v, 1);
        list->addLayout(row);
    };
    field(QStringLiteral("设计人"), QStringLiteral("Morvell"));
    field(QStringLiteral("版权"), QStringLiteral("© Morvell 保留所有权利"));
    field(QStringLiteral("产品简介"),
        QStringLiteral("Tessaly（Tessaly）：时序图设计面向 PLC 流程节拍 / 相位角设计（条形 / 圆周 / "
                       "流程图三视图、FS / SS "
                       "依赖与关键路径、泳道加宽）；架构图设计支持手绘识别标准图形、正交连线与标签；支持导出 "
                       "SVG / PNG / drawio。"));

    auto* site = new QHBoxLayout;
    auto* globe = new QToolButton;
    globe->setObjectName(QStringLiteral("siteButton"));
    globe->setIcon(materialIcon(QStringLiteral("language"), qcolor(tok().accent), 16));
    QObject::connect(globe, &QToolButton::clicked, globe, openSite);
    site->addWidget(globe);
    site->addWidget(makeLabel(QStringLiteral("官网："), 12.5, 600));
    // The caption comes from makerSiteName(), but a click opens makerSiteUrl() through openSite;
    // the text shown is not parsed as an address.
    auto* link = new QPushButton(makerSiteName());
    link->setObjectName(QStringLiteral("siteLink"));
    link->setFlat(true);
    link->setCursor(Qt::PointingHandCursor);
    // Removes the border and background and underlines the caption, so a real button with a
    // clicked signal looks like a link. The selector limits the rule to push buttons.
    link->setStyleSheet(
        QStringLiteral("QPushButton{color:%1;text-decoration:underline;border:none;background:transparent}")
            .arg(qcolor(tok().accent).name()));
    QObject::connect(link, &QPushButton::clicked, link, openSite);
    site->addWidget(link);
    site->addStretch(1);
    list->addLayout(site);

    auto* box = new QFrame;
    box->setObjectName(QStringLiteral("contactBox"));
    // The id selector keeps the border on this frame. A bare rule would pass down to the children
    // and draw a box around the labels inside as well.
    box->setStyleSheet(QStringLiteral("#contactBox{border:1px solid %1;border-radius:10px}")
                           .arg(qcolor(tok().border).name()));
    auto* boxLayout = new QVBoxLayout(box);
    auto* boxHeader = new QHBoxLayout;
    auto* group = new QLabel;
    group->setPixmap(materialPixmap(QStringLiteral("groups"), qcolor(tok().accent), 16));
    boxHeader->addWidget(group);
    boxHeader->addWidget(makeLabel(QStringLiteral("开发者与交流群"), 12.5, 700));
    boxHeader->addStretch(1);
    boxLayout->addLayout(boxHeader);
    // The line break in the literal shows as two lines, since wrapped() keeps plain text line
    // breaks.
    boxLayout->addWidget(
        wrapped(QStringLiteral("开发者：Morvell\n问题反馈与交流：请通过官网留言联系我们。"), 12, 400, "dim"));
    list->addWidget(box);
    list->addStretch(1);
    return scrolling(content);
}

} // namespace

// Built on the first call and kept until the program ends, so the returned reference and
// references to its sections stay valid. Later calls cost nothing, but a change in anything the
// texts were composed from is not picked up.
const QList<HelpSection>& helpSections()
{
    static const QList<HelpSection> sections = buildSections();
    return sections;
}

QUrl makerSiteUrl()
{
    return QUrl(QStringLiteral("https://www.kvqtessaly.com"));
}
// Spells the host separately from makerSiteUrl(), so a change to one has to be made in the other
// too.
QString makerSiteName()
{
    return QStringLiteral("www.kvqtessaly.com");
}

// An empty openUrl falls back to the desktop's own handler, so _openUrl is callable in either case
// and the link handler needs no check. Passing a function instead lets the caller receive the
// address without a browser being started.
HelpDialog::HelpDialog(QWidget* context, std::function<void(const QUrl&)> openUrl)
    : AppDialog(context)
    , _openUrl(openUrl ? std::move(openUrl) : [](const QUrl& url) { QDesktopServices::openUrl(url); })
{
    auto* frame = new QWidget;
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(20, 20, 20, 20);
    auto* header = new QHBoxLayout;
    auto* icon = new QLabel;
    icon->setPixmap(materialPixmap(QStringLiteral("help_outline"), qcolor(tok().accent), 20));
    header->addWidget(icon);
    header->addWidget(makeLabel(QStringLiteral("帮助中心"), 17, 700));
    header->addStretch(1);
    column->addLayout(header);
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    column->addWidget(divider);

    auto* bodyRow = new QHBoxLayout;
    auto* nav = new QWidget;
    auto* navList = new QVBoxLayout(nav);
    navList->setContentsMargins(0, 0, 6, 0);
    _pages = new QStackedWidget;
    // Captures this, and the address is asked for at the click, not while the page is built.
    const auto openSite = [this] { _openUrl(makerSiteUrl()); };
    // Each pass appends exactly one entry to _navItems and one page to _pages. select() and
    // refreshNav() use one index for both, so skipping either for some section would shift all
    // later pages against their names.
    for (int i = 0; i < helpSections().size(); ++i) {
        const HelpSection& s = helpSections()[i];
        auto* entry = new ClickableFrame;
        entry->setObjectName(QStringLiteral("navItem"));
        entry->setAccessibleName(s.name);
        auto* entryLayout = new QHBoxLayout(entry);
        entryLayout->setContentsMargins(8, 6, 8, 6);
        // An empty place for the marker, which refreshNav() fills. It has to be added before the
        // name, because refreshNav() tells the two labels apart by their order among the entry's
        // children.
        entryLayout->addWidget(new QLabel);
        QLabel* name = makeLabel(s.name, 12.5);
        name->setWordWrap(true);
        entryLayout->addWidget(name, 1);
        // i is captured by value; a reference would refer to a loop variable that no longer exists
        // at the click.
        entry->setOnClick([this, i] { select(i); });
        navList->addWidget(entry);
        _navItems.append(entry);
        // With the eight sections of the table, indexes 0 to 6 get pages made from their items and
        // index 7 gets the about page.
        _pages->addWidget(i == helpSections().size() - 1 ? about(openSite) : section(s));
    }
    navList->addStretch(1);
    QScrollArea* navScroll = scrolling(nav);
    // The navigation column keeps this width while the pages take the rest, which is why the
    // section names are set to wrap.
    navScroll->setFixedWidth(150);
    bodyRow->addWidget(navScroll);
    auto* line = new QFrame;
    line->setFrameShape(QFrame::VLine);
    bodyRow->addWidget(line);
    bodyRow->addWidget(_pages, 1);
    column->addLayout(bodyRow, 1);

    auto* close = new QPushButton(QStringLiteral("关闭"));
    setRole(close, "filled");
    // Keeps Enter from pressing the button merely because it is a push button in a dialog.
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, [this] { accept(); });
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(close);
    column->addLayout(bottom);
    // Hands over the finished frame, which belongs to the returned box from here on.
    body()->addWidget(scaledDialogBox(context, frame, 880, 620));
    // Has to come after the loop: the entries have no markers, fonts or frames until this first
    // call, and the stack needs its pages before one can be chosen.
    refreshNav();
}

// Ignores an index outside the entries, so -1 or the number of sections changes nothing and
// _selected stays usable as a page index. Choosing the current section again returns early as
// well, which saves restyling all entries.
void HelpDialog::select(int index)
{
    if (index == _selected || index < 0 || index >= _navItems.size())
        return;
    _selected = index;
    refreshNav();
}

// Gives the scroll area around the page, not its content, and null for an index without a page.
// The dialog keeps ownership.
QWidget* HelpDialog::page(int index) const
{
    return _pages->widget(index);
}

// Restyles all entries, not just the two that changed, so the previously selected index need not
// be remembered and the first call from the constructor works the same way as later ones.
void HelpDialog::refreshNav()
{
    // Read anew on each call, so the entries take the theme colours in force at the time of the
    // selection.
    const Tokens& t = tok();
    for (int i = 0; i < _navItems.size(); ++i) {
        const bool on = i == _selected;
        QWidget* entry = _navItems[i];
        // The unselected entry has a border too, only transparent: both states then take up the
        // same pixel around the text, and the name does not jump when the selection moves. HexArgb
        // keeps the alpha of the pale background; the default form of name() would drop it and
        // paint the entry in the full accent colour.
        entry->setStyleSheet(on
                ? QStringLiteral("#navItem{border:1px solid %1;border-radius:8px;background:%2}")
                      .arg(qcolor(t.accent).name(), withOpacity(t.accent, 0.12).name(QColor::HexArgb))
                : QStringLiteral("#navItem{border:1px solid transparent}"));
        const QList<QLabel*> labels = entry->findChildren<QLabel*>();
        // labels[0] is the marker and labels[1] the name, in the order the constructor added them.
        // The selected entry gets an arrow of size 14, the others a dot of size 6.
        labels[0]->setPixmap(materialPixmap(on ? QStringLiteral("chevron_right") : QStringLiteral("circle"),
            qcolor(on ? t.accent : t.textMute), on ? 14 : 6));
        labels[1]->setFont(uiFont(12.5, on ? 700 : 400));
    }
    // Switches the page last, from the same _selected that the loop used, so the marked entry and
    // the visible page match.
    _pages->setCurrentIndex(_selected);
}

// The dialog lives on the stack while run() blocks, and its result is dropped because closing the
// help decides nothing.
void showHelpCentre(QWidget* context)
{
    HelpDialog dialog(context);
    dialog.run();
}

} // namespace kvq
