/*
 * Lets the user pick a path by walking through folders and clicking or typing a name. The
 * constructor builds the widgets, fills the row of places and opens the start folder. Later folder
 * changes go through navigate(), which stores _dir and calls refresh() to reload _entries and the
 * visible list from disk. confirm() joins _dir and the typed name into _result, remembers the
 * folder and accepts. pickFile() wraps this in one blocking call and returns _result, which stays
 * empty unless confirm() got a usable name.
 */
#include "ui/dialogs/file_browser.h"

#include "persistence/file_io.h"
#include "persistence/storage.h"
#include "platform/file_places.h"
#include "ui/ui_font.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

namespace kvq {

namespace {

// The compound endings must stand before ".json" because ensureSuffix() takes the first match.
// With ".json" first, "a.seq.json" confirmed for ".arch.json" would become "a.seq.arch.json"
// instead of "a.arch.json". Entries are lower case, as they are compared with a lowered name.
const QString knownSuffixes[] = {
    QStringLiteral(".arch.json"),
    QStringLiteral(".linkage.json"),
    QStringLiteral(".zvk.json"),
    QStringLiteral(".seq.json"),
    QStringLiteral(".json"),
    QStringLiteral(".svg"),
    QStringLiteral(".png"),
    QStringLiteral(".dxf"),
};

// An empty path counts as no folder, so startFolder() can test a candidate that was never set.
bool isDir(const QString& path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

// Gives paths a uniform spelling: cleanPath() resolves ".." and drops doubled or trailing
// separators, so goUp() can compare two results as plain text.
QString nativePath(const QString& path)
{
    return QDir::toNativeSeparators(QDir::cleanPath(path));
}

// Lists a folder, or gives the failure's text.
std::optional<QString> listFolder(const QString& dir, QFileInfoList* entries)
{
    std::error_code error;
    // The error_code overload reports a missing or unreadable folder in error instead of throwing.
    // The path goes in as UTF-16 so that names outside the local code page survive.
    std::filesystem::directory_iterator it(std::filesystem::path(dir.toStdU16String()), error);
    if (error)
        return QString::fromLocal8Bit(error.message().c_str());
    for (const auto end = std::filesystem::directory_iterator(); it != end; it.increment(error)) {
        if (error)
            return QString::fromLocal8Bit(error.message().c_str());
        entries->append(QFileInfo(QString::fromStdU16String(it->path().u16string())));
    }
    return std::nullopt;
}

} // namespace

// The wanted suffix is tested before the known ones, so a name that already fits keeps its
// spelling: "A.SEQ.JSON" stays as typed for ".seq.json". For ".png", "plan.svg" becomes
// "plan.png", and so does a bare "plan".
QString ensureSuffix(const QString& name, const QString& suffix)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty() || trimmed.endsWith(suffix, Qt::CaseInsensitive))
        return trimmed;
    const QString lower = trimmed.toLower();
    for (const QString& known : knownSuffixes) {
        if (lower.endsWith(known))
            return trimmed.left(trimmed.size() - known.size()) + suffix;
    }
    return trimmed + suffix;
}

bool fileBrowserAccepts(const QString& path, const QString& suffix)
{
    const QString lowerSuffix = suffix.toLower();
    const QString lowerPath = path.toLower();
    if (lowerSuffix.contains(QStringLiteral("json")))
        return lowerPath.endsWith(QStringLiteral(".json"));
    return lowerPath.endsWith(lowerSuffix);
}

QString safeFileName(const QString& name)
{
    static const QString refused = QStringLiteral("/\\:*?\"<>|");
    QString safe;
    safe.reserve(name.size());
    for (const QChar c : name) {
        if (c.unicode() >= 0x20 && c.unicode() != 0x7f && !refused.contains(c))
            safe.append(c);
    }
    // Must follow the filter, because dropping characters can bring dots together: "a/./.b" is
    // filtered to "a..b" and ends as "ab". An odd run keeps one dot, so "a...b" gives "a.b".
    while (safe.contains(QStringLiteral("..")))
        safe.remove(QStringLiteral(".."));
    return safe;
}

// A proposed name made up of refused characters alone gives an empty field; confirm() then does
// nothing until a name is entered.
QString initialFileName(const QString& suffix, const PickFileOptions& options)
{
    if (!options.defaultName.isEmpty())
        return safeFileName(options.defaultName);
    if (!options.initialPath.isEmpty())
        return baseName(options.initialPath);
    return QStringLiteral("未命名设计") + suffix;
}

QString lastDirFile(const QString& appDir)
{
    return QDir(appDir).filePath(QStringLiteral("last_dir.txt"));
}

// places is held by reference and used by the chips while the dialog lives, so it must outlive the
// dialog. The start folder is opened last because navigate() writes to the widgets built here.
FileBrowserDialog::FileBrowserDialog(QWidget* parent, bool save, const QString& suffix,
    const PickFileOptions& options, const QString& appDir, const FilePlaces& places)
    : AppDialog(parent)
    , _save(save)
    , _suffix(suffix)
    , _appDir(appDir)
    , _places(places)
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(10);

    auto* title = new QLabel(
        (save ? QStringLiteral("保存 ") : QStringLiteral("打开 ")) + suffix + QStringLiteral(" 文件"));
    title->setFont(uiFont(16, 700));
    layout->addWidget(title);

    auto* pathRow = new QHBoxLayout;
    _pathBox = new QLabel;
    _pathBox->setObjectName(QStringLiteral("pathBox"));
    _pathBox->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Without an explicit minimum the label would claim its whole text as minimum width, and a
    // deep path would widen the dialog.
    _pathBox->setMinimumWidth(1);
    pathRow->addWidget(_pathBox, 1);
    auto* up = new QPushButton(QStringLiteral("上一级"));
    up->setAutoDefault(false);
    setRole(up, "outlined");
    connect(up, &QPushButton::clicked, this, [this] { goUp(); });
    pathRow->addWidget(up);
    layout->addLayout(pathRow);

    auto* placesScroll = new QScrollArea;
    placesScroll->setFrameShape(QFrame::NoFrame);
    placesScroll->setWidgetResizable(true);
    placesScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    placesScroll->setFixedHeight(40);
    auto* placesHolder = new QWidget;
    _placesRow = new QHBoxLayout(placesHolder);
    _placesRow->setContentsMargins(0, 0, 0, 0);
    placesScroll->setWidget(placesHolder);
    layout->addWidget(placesScroll);

    _listing = new QListWidget;
    _listing->setObjectName(QStringLiteral("fileListing"));
    connect(_listing, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        // List rows and _entries share one order, since refresh() rebuilds both together, so the
        // row number is the index of the clicked entry.
        const int row = _listing->row(item);
        if (row < 0 || row >= _entries.size())
            return;
        const QFileInfo& entry = _entries.at(row);
        if (entry.isDir())
            navigate(entry.absoluteFilePath());
        else
            setName(baseName(entry.filePath()));
    });
    layout->addWidget(_listing, 1);
    _errorLabel = new QLabel;
    _errorLabel->setAlignment(Qt::AlignCenter);
    _errorLabel->setWordWrap(true);
    setRole(_errorLabel, "danger");
    _errorLabel->hide();
    layout->addWidget(_errorLabel, 1);

    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(new QLabel(QStringLiteral("文件名（") + suffix + QStringLiteral("）")));
    _nameField = new QLineEdit(initialFileName(suffix, options));
    _nameField->setPlaceholderText(QStringLiteral("名称") + suffix);
    nameRow->addWidget(_nameField, 1);
    layout->addLayout(nameRow);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("取消"));
    setRole(cancel, "text");
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* ok = new QPushButton(save ? QStringLiteral("保存") : QStringLiteral("打开"));
    ok->setObjectName(QStringLiteral("confirmButton"));
    setRole(ok, "filled");
    connect(ok, &QPushButton::clicked, this, [this] { confirm(); });
    for (auto* button : { cancel, ok }) {
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    layout->addLayout(buttons);

    body()->setContentsMargins(0, 0, 0, 0);
    // this-> is needed because the local variable layout hides the member function. The page
    // brings its own 16 pixel margins, so those of the dialog are cleared.
    this->layout()->setContentsMargins(0, 0, 0, 0);
    body()->addWidget(scaledDialogBox(parent, page, 760, 560));

    fillPlaces();
    navigate(startFolder(options));
}

// The first candidate that is an existing folder wins: the one from initialPath, the last used
// one, the desktop, and finally the current directory. The home folder steps in only when places
// reports no desktop, not when the reported desktop is missing on disk.
QString FileBrowserDialog::startFolder(const PickFileOptions& options) const
{
    QString candidate;
    if (!options.initialPath.isEmpty()) {
        const QFileInfo info(options.initialPath);
        candidate = info.isFile() ? info.absolutePath() : options.initialPath;
    }
    if (!isDir(candidate))
        candidate = readLastDir();
    if (!isDir(candidate))
        candidate = _places.desktop().value_or(_places.home());
    if (!isDir(candidate))
        candidate = QDir::currentPath();
    return candidate;
}

// Gives an empty string on failure, also when the stored folder no longer exists, so startFolder()
// moves on to its next candidate.
QString FileBrowserDialog::readLastDir() const
{
    QFile file(lastDirFile(_appDir));
    if (_appDir.isEmpty() || !file.open(QIODevice::ReadOnly))
        return {};
    const QString dir = QString::fromUtf8(file.readAll()).trimmed();
    return isDir(dir) ? dir : QString();
}

void FileBrowserDialog::writeLastDir() const
{
    if (_appDir.isEmpty() || !QDir().mkpath(_appDir))
        return;
    try {
        writeFileAtomically(lastDirFile(_appDir), _dir.toUtf8(), false);
    } catch (const FileError&) {
        // Only the next browser's starting folder is lost.
    }
}

void FileBrowserDialog::fillPlaces()
{
    const auto addChip = [this](const QString& label, QStyle::StandardPixmap icon, std::function<void()> go) {
        auto* chip = new QPushButton(style()->standardIcon(icon), label);
        chip->setAutoDefault(false);
        setRole(chip, "chip");
        connect(chip, &QPushButton::clicked, this, [go = std::move(go)] { go(); });
        _placesRow->addWidget(chip);
    };
    addChip(QStringLiteral("主目录"), QStyle::SP_DirHomeIcon, [this] { navigate(_places.home()); });
    addChip(QStringLiteral("桌面"), QStyle::SP_DesktopIcon, [this] { goDesktop(); });
    // root is copied into the handler, because the loop's reference is no longer valid when the
    // chip is clicked.
    for (const QString& root : _places.roots())
        addChip(nativePath(root), QStyle::SP_DriveHDIcon, [this, root] { navigate(root); });
    _placesRow->addStretch(1);
}

// _dir takes the new folder before it is known to be readable. If listing fails, refresh() shows
// the error and goUp() and the chips still lead out of it.
void FileBrowserDialog::navigate(const QString& dir)
{
    _dir = nativePath(QFileInfo(dir).absoluteFilePath());
    refresh();
}

void FileBrowserDialog::goUp()
{
    QDir parent(_dir);
    // At a root cdUp() fails or leads back to the same folder; either way there is nothing to
    // reload.
    if (!parent.cdUp() || nativePath(parent.absolutePath()) == _dir)
        return;
    navigate(parent.absolutePath());
}

void FileBrowserDialog::goDesktop()
{
    if (const auto desktop = _places.desktop())
        navigate(*desktop);
}

void FileBrowserDialog::setName(const QString& name)
{
    _nameField->setText(name);
}

QString FileBrowserDialog::name() const
{
    return _nameField->text();
}

QStringList FileBrowserDialog::listedNames() const
{
    QStringList names;
    for (const QFileInfo& entry : _entries)
        names.append(baseName(entry.filePath()));
    return names;
}

void FileBrowserDialog::refresh()
{
    _pathBox->setText(_dir);
    QFileInfoList all;
    // Emptied before the listing, so a failed read leaves no stale rows and no stale names in
    // listedNames().
    _entries.clear();
    if (const auto failure = listFolder(_dir, &all)) {
        _error = QStringLiteral("无法读取目录：") + *failure;
    } else {
        _error.clear();
        for (const QFileInfo& entry : all) {
            if (entry.isDir() || fileBrowserAccepts(entry.filePath(), _suffix))
                _entries.append(entry);
        }
        // directory_iterator promises no order. Folders come first, then names regardless of
        // letter case; the entries share one parent folder, so comparing whole paths compares
        // names.
        std::sort(_entries.begin(), _entries.end(), [](const QFileInfo& a, const QFileInfo& b) {
            if (a.isDir() != b.isDir())
                return a.isDir();
            return a.filePath().toLower() < b.filePath().toLower();
        });
    }
    _listing->clear();
    for (const QFileInfo& entry : _entries) {
        const auto icon = entry.isDir() ? QStyle::SP_DirIcon : QStyle::SP_FileIcon;
        _listing->addItem(new QListWidgetItem(style()->standardIcon(icon), baseName(entry.filePath())));
    }
    _errorLabel->setText(_error);
    _errorLabel->setVisible(!_error.isEmpty());
    _listing->setVisible(_error.isEmpty());
}

void FileBrowserDialog::confirm()
{
    const QString name = ensureSuffix(_nameField->text(), _suffix);
    if (name.isEmpty())
        return;
    // filePath() returns an absolute name unchanged, so a typed full path overrides the shown
    // folder, while writeLastDir() still stores _dir.
    _result = nativePath(QDir(_dir).filePath(name));
    writeLastDir();
    accept();
}

} // namespace kvq

namespace kvq {

std::optional<QString> pickFile(
    QWidget* context, bool save, const QString& suffix, const PickFileOptions& options)
{
    // Before the storage is ready there is no folder to remember the last place in.
    const Storage& storage = Storage::instance();
    // An empty folder switches off both readLastDir() and writeLastDir().
    const QString appDir = storage.initialized() ? storage.appDir() : QString();
    FileBrowserDialog dialog(context, save, suffix, options, appDir, systemFilePlaces());
    dialog.run();
    return dialog.result();
}

} // namespace kvq
