/*
 * Wraps an embedded web engine view that only opens http, https or about:blank addresses and
 * tracks a navigation from the request until the engine reports it. CallScript runs a function
 * over the current document in an isolated script world, waits for the answer in a nested event
 * loop with a timeout, and turns its reply into either a value or a std::runtime_error. The form
 * readers and writers, ClearDocument and PasteHtmlAtEnd are built on CallScript, passing their
 * arguments as one JSON array that each script sees as `a`.
 */
#include "uBrowser.h"

#include "uStrings.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonDocument>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <unistd.h>

namespace {

// A navigation that shows no sign of starting within this time (one the
// engine dropped) no longer counts as loading.
constexpr qint64 NavigationStartLimitMs = 10000;

// Every script reads the document through the prototypes' own accessors:
// page content can shadow document.forms, document.body or form.elements
// with elements of those names, page scripts cannot (they live in another
// world).
const char* const Prelude = R"JS(
var P = function (proto, prop, obj) {
  return Object.getOwnPropertyDescriptor(proto, prop).get.call(obj);
};
var Forms = function () { return P(Document.prototype, 'forms', document); };
var Body = function () {
  var b = P(Document.prototype, 'body', document);
  if (!b) throw new Error('The document has no body');
  return b;
};
var FormAt = function (i) {
  var forms = Forms();
  if (typeof i !== 'number' || i < 0 || i >= P(HTMLCollection.prototype, 'length', forms)) return null;
  return HTMLCollection.prototype.item.call(forms, i);
};
var Elements = function (form) { return P(HTMLFormElement.prototype, 'elements', form); };
var Count = function (coll) { return P(HTMLCollection.prototype, 'length', coll); };
var Describe = function (el) {
  var name = Element.prototype.getAttribute.call(el, 'name');
  return [P(Element.prototype, 'tagName', el), name === null ? '' : name];
};
var Tag = function (el) { return String(P(Element.prototype, 'tagName', el)).toUpperCase(); };
)JS";

// Each script is a function taking the argument array and is called from CallScript inside the
// prelude, so the helpers above are in scope.
const char* const FormCountScript = "function (a) { return Count(Forms()); }";

// An index that names no form gives -1 instead of an exception.
const char* const ElementCountScript = R"JS(function (a) {
  var form = FormAt(a[0]);
  return form ? Count(Elements(form)) : -1;
})JS";

const char* const ElementsScript = R"JS(function (a) {
  var form = FormAt(a[0]);
  if (!form) return null;
  var els = Elements(form), out = [];
  for (var i = 0; i < Count(els); ++i) out.push(Describe(HTMLCollection.prototype.item.call(els, i)));
  return out;
})JS";

// An out-of-range element index gives null, which ToElement turns into no element.
const char* const ElementAtScript = R"JS(function (a) {
  var form = FormAt(a[0]);
  if (!form) return null;
  var els = Elements(form);
  if (a[1] < 0 || a[1] >= Count(els)) return null;
  return Describe(HTMLCollection.prototype.item.call(els, a[1]));
})JS";

// A name shared by several controls gives a RadioNodeList.
const char* const NamedScript = R"JS(
var Named = function (form, name) {
  var item = HTMLFormControlsCollection.prototype.namedItem.call(Elements(form), name);
  if (!item) return [];
  if (item instanceof Element) return [item];
  return Array.prototype.slice.call(item);
};
)JS";

const char* const ElementByNameScript = R"JS(function (a) {
  var form = FormAt(a[0]);
  if (!form) return null;
  var list = Named(form, a[1]);
  return list.length ? Describe(list[0]) : null;
})JS";

// Every named control is tried before any error is raised, so the count is lost when any write
// fails and the messages are joined with "; ".
const char* const SetValueScript = R"JS(function (a) {
  var form = FormAt(a[0]);
  if (!form) return 0;
  var written = 0, errors = [];
  Named(form, a[1]).forEach(function (el) {
    var tag = Tag(el);
    if (tag !== 'INPUT' && tag !== 'SELECT' && tag !== 'TEXTAREA') return;
    try { el.value = a[2]; ++written; } catch (e) { errors.push(String(e && e.message || e)); }
  });
  if (errors.length) throw new Error(errors.join('; '));
  return written;
})JS";

// Body throws when the document has no body, which reaches the caller as an exception.
const char* const ClearScript = "function (a) { Body().innerHTML = ''; return true; }";

const char* const PasteScript = R"JS(function (a) {
  Element.prototype.insertAdjacentHTML.call(Body(), 'beforeend', a[0]);
  return true;
})JS";

QString Str(const std::string& s)
{
    return QString::fromStdString(s);
}

// Accepts only the [tagName, name] pair that Describe returns; null or anything else gives no
// element.
std::optional<THtmlElement> ToElement(const QVariant& v)
{
    const QVariantList pair = v.toList();
    if (pair.size() != 2)
        return std::nullopt;
    return THtmlElement{UpperCaseAscii(pair[0].toString().toStdString()), pair[1].toString().toStdString()};
}

// Shared between the waiting call and the engine's callback, which may outlive that call.
struct TScriptWait {
    bool done = false;
    QVariant result;
    QPointer<QEventLoop> loop;
};

}  // namespace

void InitEmbeddedBrowser()
{
    // Qt requires this attribute before the application object exists, so the function must run
    // before it is created.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // Chromium will not start its sandbox as root; a value set by the user wins.
    if (::geteuid() == 0)
        ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
}

TWebBrowser::TWebBrowser(QWidget* parent, bool javaScriptEnabled) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    view_ = new QWebEngineView(this);
    layout->addWidget(view_);
    SetJavaScriptEnabled(javaScriptEnabled);

    QWebEnginePage* page = view_->page();
    // Any of these signals shows the engine has taken up the request, so Busy goes back to asking
    // the page.
    auto started = [this] { navigationPending_ = false; };
    connect(page, &QWebEnginePage::loadStarted, this, started);
    connect(page, &QWebEnginePage::loadFinished, this, started);
    // A jump within the same document changes the address and loads nothing.
    connect(page, &QWebEnginePage::urlChanged, this, started);
    connect(page, &QWebEnginePage::linkHovered, this, &TWebBrowser::StatusTextChange);
}

TWebBrowser::~TWebBrowser() = default;

void TWebBrowser::SetJavaScriptEnabled(bool on)
{
    view_->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, on);
}

std::string RefusedNavigationText(const std::string& url)
{
    return "Not opened: the page is not a web address (" + url + ").";
}

void TWebBrowser::Navigate(const std::string& url)
{
    // Addresses come from result pages and stored rows: a javascript: one
    // would run in the origin of the page shown, a file: one show local files.
    const bool blank = url == "about:blank";
    // fromUserInput turns a bare host name into an http address, so such input passes the scheme
    // check below.
    const QUrl target = blank ? QUrl(QStringLiteral("about:blank")) : QUrl::fromUserInput(Str(url));
    const QString scheme = target.scheme();
    if (!target.isValid() || !(blank || scheme == QLatin1String("http") || scheme == QLatin1String("https"))) {
        // A refused address is reported only through the status signal; no exception is thrown.
        emit StatusTextChange(Str(RefusedNavigationText(url)));
        return;
    }
    // The engine reports the start only later; until then we are busy too.
    navigationPending_ = true;
    pendingClock_.start();
    view_->load(target);
}

bool TWebBrowser::Busy() const
{
    // Within 10 s of Navigate the view counts as busy even before the engine reports the load;
    // after that only isLoading decides.
    if (navigationPending_ && pendingClock_.elapsed() < NavigationStartLimitMs)
        return true;
    return view_->page()->isLoading();
}

QVariant TWebBrowser::CallScript(const char* function, const QJsonArray& args)
{
    // The arguments become one JSON array literal spliced into the call, e.g. {0, "q"} gives
    // (fn)([0,"q"]).
    const QString json = QString::fromUtf8(QJsonDocument(args).toJson(QJsonDocument::Compact));
    const QString source = QStringLiteral("(function () {\n") + QString::fromUtf8(Prelude) +
                           QString::fromUtf8(NamedScript) +
                           QStringLiteral("try { return { ok: true, value: (") + QString::fromUtf8(function) +
                           QStringLiteral(")(") + json +
                           QStringLiteral(") }; } catch (e) { return { ok: false, error: String(e && e.message "
                                          "|| e) }; }\n})()");

    // The answer may come after we gave up waiting, or never; it must then
    // find nothing of ours on the stack.
    auto state = std::make_shared<TScriptWait>();
    QEventLoop loop;
    state->loop = &loop;
    // ApplicationWorld keeps these scripts apart from the page's own scripts.
    view_->page()->runJavaScript(source, QWebEngineScript::ApplicationWorld, [state](const QVariant& v) {
        state->done = true;
        state->result = v;
        if (state->loop)
            state->loop->quit();
    });
    QPointer<TWebBrowser> alive(this);
    // The callback may already have run; the loop is only entered when it has not.
    if (!state->done) {
        // The timer is tied to the loop, so it is dropped when the loop goes out of scope.
        QTimer::singleShot(scriptTimeoutMs_, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    // A late callback then finds no loop to quit.
    state->loop = nullptr;
    if (!alive)
        throw std::runtime_error("The browser was closed while reading its document.");
    if (!state->done)
        throw std::runtime_error("The browser did not answer in time.");
    // A result that is not the {ok, ...} object, such as an invalid variant, falls into the error
    // branch.
    const QVariantMap answer = state->result.toMap();
    if (!answer.value("ok").toBool()) {
        QString error = answer.value("error").toString();
        if (error.isEmpty())
            error = QStringLiteral("The browser holds no readable document.");
        throw std::runtime_error(error.toStdString());
    }
    return answer.value("value");
}

bool TWebBrowser::WaitWhileBusy(int ms)
{
    QElapsedTimer clock;
    clock.start();
    QPointer<TWebBrowser> alive(this);
    // Polls every 20 ms, handling queued events but no user input, until the page is idle, the
    // time is up or the widget is gone.
    while (alive && Busy() && clock.elapsed() < ms) {
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (!alive)
        throw std::runtime_error("The browser was closed while loading.");
    return !Busy();
}

int TWebBrowser::FormCount()
{
    try {
        const QVariant v = CallScript(FormCountScript, {});
        // Unlike the other readers, any failure here becomes -1 instead of an exception.
        return v.isValid() ? v.toInt() : -1;
    } catch (const std::exception&) {
        return -1;
    }
}

int TWebBrowser::FormElementCount(int form)
{
    // A missing form gives -1; a script failure throws.
    return CallScript(ElementCountScript, {form}).toInt();
}

std::vector<THtmlElement> TWebBrowser::FormElements(int form)
{
    std::vector<THtmlElement> out;
    // A missing form gives null, whose list is empty, so the result is an empty vector.
    for (const QVariant& v : CallScript(ElementsScript, {form}).toList())
        if (auto e = ToElement(v))
            out.push_back(*e);
    return out;
}

std::optional<THtmlElement> TWebBrowser::FormElement(int form, int index)
{
    return ToElement(CallScript(ElementAtScript, {form, index}));
}

std::optional<THtmlElement> TWebBrowser::FormElementByName(int form, const std::string& name)
{
    return ToElement(CallScript(ElementByNameScript, {form, Str(name)}));
}

int TWebBrowser::SetFormElementValue(int form, const std::string& name, const std::string& value)
{
    // Returns how many input, select or textarea controls of that name were written; 0 for a
    // missing form.
    return CallScript(SetValueScript, {form, Str(name), Str(value)}).toInt();
}

void TWebBrowser::ClearDocument()
{
    // The wait's result is ignored; when the page is still loading after the timeout the script
    // runs anyway.
    WaitWhileBusy(scriptTimeoutMs_);
    CallScript(ClearScript, {});
}

void TWebBrowser::PasteHtmlAtEnd(const std::string& html)
{
    WaitWhileBusy(scriptTimeoutMs_);
    CallScript(PasteScript, {Str(html)});
}

void NavigateBrowser(const std::string& url, TWebBrowser* browser)
{
    // A null browser is ignored.
    if (browser)
        browser->Navigate(url);
}
