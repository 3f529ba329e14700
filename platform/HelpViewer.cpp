/*
 * Shows the pages of a compiled help file in a window of the program. DisplayTopic splits a
 * request into file path and page, reuses the registered window whose file has that path or makes
 * a new one, hands it to the current owner window through OwnHelp, and then shows the page.
 * Registry keeps a guarded pointer to each window made, and each window's destructor takes itself
 * out of it. Inside a window, ChmBrowser resolves every link against the page shown and reads its
 * bytes from the ChmFile that the window shares. OwnerWatch moves a window to the next owner once
 * the owner it was given hides.
 */
#include "HelpViewer.h"

#include "ChmFile.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QSplitter>
#include <QToolBar>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <filesystem>

#include "WindowOwner.h"

namespace HelpViewer {

namespace {

// Every page URL uses this scheme, and ChmBrowser neither loads nor follows a URL of any other
// scheme.
const QString Scheme = QStringLiteral("chm");

// A static built on first use. Its QPointer entries turn null when a window is deleted, so each
// reader skips null entries.
std::vector<QPointer<HelpWindow>> &Registry()
{
    static std::vector<QPointer<HelpWindow>> windows;
    return windows;
}

// A browser that finds every page, picture and style sheet inside its help file; a link to
// anything outside the file is not followed, since no other viewer is started.
class ChmBrowser : public QTextBrowser {
public:
    ChmBrowser(std::shared_ptr<ChmFile> File, QWidget *Parent) : QTextBrowser(Parent), file(std::move(File))
    {
        setOpenExternalLinks(false);
        setOpenLinks(true);
    }

    QVariant loadResource(int type, const QUrl &name) override
    {
        // A relative name resolves against the page shown: "pic.gif" seen on "chm:/dir/a.htm"
        // becomes "chm:/dir/pic.gif".
        QUrl url = name.isRelative() ? current.resolved(name) : name;
        if (url.scheme() != Scheme) return {};
        std::string data;
        if (!file->Read(url.path().toStdString(), data)) return {};
        QByteArray bytes(data.data(), static_cast<qsizetype>(data.size()));
        // HTML and style sheets go back as text decoded from UTF-8; pictures and anything else go
        // back as raw bytes.
        if (type == QTextDocument::HtmlResource || type == QTextDocument::StyleSheetResource)
            return QString::fromUtf8(bytes);
        return bytes;
    }

protected:
    void doSetSource(const QUrl &name, QTextDocument::ResourceType type) override
    {
        QUrl url = name.isRelative() ? current.resolved(name) : name;
        if (url.scheme() != Scheme) return;
        // The fragment is dropped so that later relative links resolve against the page itself and
        // not against an anchor in it.
        current = url.adjusted(QUrl::RemoveFragment);
        QTextBrowser::doSetSource(url, type);
    }

private:
    std::shared_ptr<ChmFile> file;
    QUrl current{Scheme + QStringLiteral(":/")};
};

// Declared here because the timer in OwnerWatch calls it before its definition.
void OwnHelp(HelpWindow *Help);

// A help window belongs to the window it was asked from, so that it shows in front of that
// window and, asked from a modal dialog, takes input while the dialog runs. When that dialog
// closes, the help window (which stays on the screen) passes on to the window that then owns
// the windows, the main window.
class OwnerWatch : public QObject {
public:
    OwnerWatch(HelpWindow *Help, QWidget *Owner) : QObject(Help), help(Help), owner(Owner)
    {
        if (owner) owner->installEventFilter(this);
    }
    ~OwnerWatch() override
    {
        if (owner) owner->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        // Once the dialog's modal loop is over, so that the next owner is known.
        if (Watched == owner && Event->type() == QEvent::Hide && !Event->spontaneous())
            QTimer::singleShot(0, help, [h = QPointer<HelpWindow>(help)] {
                if (h) OwnHelp(h);
            });
        // The event still reaches the owner as usual.
        return QObject::eventFilter(Watched, Event);
    }

private:
    HelpWindow *help;
    QPointer<QWidget> owner;
};

void OwnHelp(HelpWindow *Help)
{
    QWidget *owner = WindowOwner::Current();
    // A window is never made its own owner, nor the owner of a widget inside itself.
    if (owner == Help || (owner && owner->window() == Help)) return;
    // Older watches are deleted so that only one follows the current owner; their destructors also
    // take the filter off the old owner.
    for (QObject *child : Help->children())
        if (auto *watch = dynamic_cast<OwnerWatch *>(child)) delete watch;
    WindowOwner::Own(Help, owner);
    new OwnerWatch(Help, owner);
}

QString ToQString(const std::string &s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

std::string PagePart(const std::string &PageName)
{
    size_t hash = PageName.find('#');
    return hash == std::string::npos ? PageName : PageName.substr(0, hash);
}

} // namespace

// Only a QApplication can show widgets. A bare QCoreApplication, or no application at all, gives
// false.
bool CanStart() { return qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr; }

QUrl PageUrl(const std::string &PageName)
{
    return QUrl(Scheme + QStringLiteral(":") + ToQString(ChmFile::RootPath(PageName)), QUrl::TolerantMode);
}

Result DisplayTopic(const std::string &FileAndTopic)
{
    if (!CanStart()) return Result::NoViewer;

    std::string path = FileAndTopic;
    std::string page;
    // The last "::/" splits the request. "/p/a.chm::/opt.htm" gives path "/p/a.chm" and page
    // "/opt.htm", because the substring keeps the slash. With no mark the page stays empty, which
    // means the start page.
    size_t mark = FileAndTopic.rfind("::/");
    if (mark != std::string::npos) {
        path = FileAndTopic.substr(0, mark);
        page = FileAndTopic.substr(mark + 2);
    }

    HelpWindow *window = nullptr;
    // Paths are compared as plain strings; if several windows match, the last one wins.
    for (HelpWindow *w : Windows())
        if (w->File().Path() == path) window = w;

    if (!window) {
        auto file = std::make_shared<ChmFile>(path);
        // A file that does not open gives no window and no registry entry.
        if (!file->IsOpen()) return Result::FileMissing;
        window = new HelpWindow(std::move(file));
        Registry().emplace_back(window);
    }
    // The window is given an owner on every request, so that a window that already exists also
    // comes in front of the window asking now.
    OwnHelp(window);
    window->ShowPage(page);
    window->show();
    window->raise();
    window->activateWindow();
    return Result::Shown;
}

void CloseAll()
{
    // Swapping empties the registry first, so the destructors that erase from it never touch the
    // vector being walked here.
    std::vector<QPointer<HelpWindow>> windows;
    windows.swap(Registry());
    for (const QPointer<HelpWindow> &w : windows)
        if (w) w->close(); // each window deletes itself once closed
}

std::vector<HelpWindow *> Windows()
{
    std::vector<HelpWindow *> open;
    for (const QPointer<HelpWindow> &w : Registry())
        if (w) open.push_back(w.data());
    return open;
}

std::string ProgramFile(const std::string &Name)
{
    // With an application running, its folder is encoded the way the file system spells names.
    // Without one, the /proc/self/exe link is used, and if that cannot be read, the current
    // folder.
    if (QCoreApplication::instance()) {
        QByteArray folder = QFile::encodeName(QCoreApplication::applicationDirPath());
        return folder.toStdString() + "/" + Name;
    }
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return (ec ? std::filesystem::current_path() : exe.parent_path()).string() + "/" + Name;
}

HelpWindow::HelpWindow(std::shared_ptr<ChmFile> File, QWidget *Parent)
    // A dialog-kind window, so that the window system keeps it in front of the window it
    // belongs to; it can still be resized, minimised and maximised as a reader likes.
    : QWidget(Parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                          Qt::WindowCloseButtonHint),
      file(std::move(File))
{
    // Closing deletes the window, and its destructor then takes it out of the registry.
    setAttribute(Qt::WA_DeleteOnClose);
    QString title = ToQString(file->Title());
    // With no title in the file, the file name without its last suffix is used: "help.chm" becomes
    // "help".
    if (title.isEmpty()) title = QFileInfo(QFile::decodeName(file->Path().c_str())).completeBaseName();
    setWindowTitle(title);

    browser = new ChmBrowser(file, this);
    contents = new QTreeWidget(this);
    contents->setHeaderHidden(true);
    contents->setColumnCount(1);

    auto *bar = new QToolBar(this);
    QAction *home = bar->addAction(tr("Contents"));
    QAction *back = bar->addAction(tr("Back"));
    QAction *forward = bar->addAction(tr("Forward"));
    // Both stay disabled until the browser reports history through the signals connected below.
    back->setEnabled(false);
    forward->setEnabled(false);
    connect(home, &QAction::triggered, this, [this] { ShowPage(""); });
    connect(back, &QAction::triggered, browser, &QTextBrowser::backward);
    connect(forward, &QAction::triggered, browser, &QTextBrowser::forward);
    connect(browser, &QTextBrowser::backwardAvailable, back, &QAction::setEnabled);
    connect(browser, &QTextBrowser::forwardAvailable, forward, &QAction::setEnabled);
    // Activation and a single click both open an entry. An entry without a Local page, such as a
    // heading, opens nothing.
    connect(contents, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem *item) {
        QString local = item->data(0, Qt::UserRole).toString();
        if (!local.isEmpty()) browser->setSource(PageUrl(local.toStdString()));
    });
    connect(contents, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) {
        QString local = item->data(0, Qt::UserRole).toString();
        if (!local.isEmpty()) browser->setSource(PageUrl(local.toStdString()));
    });

    auto *split = new QSplitter(this);
    split->addWidget(contents);
    split->addWidget(browser);
    split->setStretchFactor(1, 1);
    // The two widths add up to the window's 860; the stretch factor gives any extra width to the
    // browser.
    split->setSizes({250, 610});

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(split);
    resize(860, 640);

    FillContents();
}

HelpWindow::~HelpWindow()
{
    auto &reg = Registry();
    // This window's entry is erased here, along with any entry already null.
    for (auto it = reg.begin(); it != reg.end();)
        it = (it->isNull() || it->data() == this) ? reg.erase(it) : it + 1;
}

void HelpWindow::ShowPage(const std::string &PageName)
{
    std::string page = PageName;
    // An empty name or "/" means the start page, and with no start page, the first topic.
    if (page.empty() || page == "/") page = file->StartPage();
    if (page.empty()) {
        std::vector<std::string> topics = file->Topics();
        if (!topics.empty()) page = topics.front();
    }
    // The "#anchor" is cut off only for the existence check; the full name, anchor included, goes
    // to PageUrl.
    if (page.empty() || !file->Contains(PagePart(page))) {
        // As a browser shows a page it cannot find: in the window, saying which page.
        browser->setHtml(QStringLiteral("<h2>Page not found</h2><p>This help file has no page named <b>%1</b>.</p>")
                             .arg(ToQString(page).toHtmlEscaped()));
        return;
    }
    browser->setSource(PageUrl(page));
}

// The contents file is the help project's site map: nested lists of entries, each an object
// whose parameters give the entry's name and the page it opens.
void HelpWindow::FillContents()
{
    std::string map;
    // Without a contents file the tree is hidden, and the browser takes the whole width.
    if (file->ContentsFile().empty() || !file->Read(file->ContentsFile(), map)) {
        contents->hide();
        return;
    }
    // Captures an optional closing slash, the tag name, and the rest of the tag's attributes.
    static const QRegularExpression tag(QStringLiteral(R"(<\s*(/?)\s*(ul|object|param)\b([^>]*)>)"),
                                        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression attr(QStringLiteral(R"re((\w+)\s*=\s*"([^"]*)")re"));

    // A stack of parents whose bottom null means top level. Each <ul> pushes the entry made last,
    // so the entries inside it nest under that entry; </ul> pops, but never the bottom.
    std::vector<QTreeWidgetItem *> parents{nullptr};
    QTreeWidgetItem *last = nullptr;
    QString name, local;
    int count = 0;
    auto it = tag.globalMatch(ToQString(map));
    while (it.hasNext()) {
        QRegularExpressionMatch m = it.next();
        bool closing = !m.captured(1).isEmpty();
        QString kind = m.captured(2).toLower();
        if (kind == QLatin1String("ul")) {
            if (!closing) parents.push_back(last);
            else if (parents.size() > 1) parents.pop_back();
        } else if (kind == QLatin1String("object")) {
            if (!closing) {
                name.clear();
                local.clear();
            } else if (!name.isEmpty()) {
                QTreeWidgetItem *parent = parents.back();
                last = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(contents);
                last->setText(0, name);
                last->setData(0, Qt::UserRole, local);
                ++count;
            }
        } else {
            // A param holds name="Name" or name="Local" together with value="…", in any attribute
            // order and any letter case.
            QString key, value;
            auto a = attr.globalMatch(m.captured(3));
            while (a.hasNext()) {
                QRegularExpressionMatch am = a.next();
                if (am.captured(1).compare(QLatin1String("name"), Qt::CaseInsensitive) == 0) key = am.captured(2);
                else if (am.captured(1).compare(QLatin1String("value"), Qt::CaseInsensitive) == 0) value = am.captured(2);
            }
            if (key.compare(QLatin1String("Name"), Qt::CaseInsensitive) == 0) name = value;
            else if (key.compare(QLatin1String("Local"), Qt::CaseInsensitive) == 0) local = value;
        }
    }
    contents->expandAll();
    // A file with a single page needs no contents beside it.
    if (count < 2) contents->hide();
}

} // namespace HelpViewer
