#pragma once
// The embedded browser of the Promote and Analyze sections and the captcha
// dialog. Loading is asynchronous; the document operations are synchronous:
// each runs one script in the application's own script world (so it works
// with page JavaScript off and page scripts cannot interfere) and waits for
// its result in a local event loop, never longer than the script time-out.
// Names and values always travel to the scripts as JSON data.
#include <QWidget>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QVariant>

#include <optional>
#include <string>
#include <vector>

class QWebEngineView;

// Call in main before the application object exists.
void InitEmbeddedBrowser();

// One form control: the tag name in upper case ("INPUT", "SELECT", ...) and
// its name ('' when it has none).
struct THtmlElement {
    std::string TagName;
    std::string Name;
    bool operator==(const THtmlElement&) const = default;
};

class TWebBrowser : public QWidget {
    Q_OBJECT
public:
    static constexpr int DefaultScriptTimeoutMs = 5000;

    // Views that show our own generated HTML pass javaScriptEnabled = false;
    // the document operations below still work then.
    explicit TWebBrowser(QWidget* parent = nullptr, bool javaScriptEnabled = true);
    ~TWebBrowser() override;

    void SetJavaScriptEnabled(bool on);
    // How long a document operation waits for the page (a page busy in a
    // script of its own answers late or never).
    void SetScriptTimeout(int ms) { scriptTimeoutMs_ = ms; }
    QWebEngineView* View() const { return view_; }

    // Starts loading and returns at once. Only http and https addresses (a
    // bare host name counts as http) and about:blank are loaded; anything
    // else is refused with RefusedNavigationText as the status text.
    void Navigate(const std::string& url);
    // True from Navigate until the page has loaded (or failed to).
    bool Busy() const;

    // Forms of the top document. FormCount gives -1 when the document cannot
    // be read; the others throw std::runtime_error with the browser's message.
    int FormCount();
    // -1 when there is no form at that index.
    int FormElementCount(int form);
    std::vector<THtmlElement> FormElements(int form);
    std::optional<THtmlElement> FormElement(int form, int index);
    // The first control of that name.
    std::optional<THtmlElement> FormElementByName(int form, const std::string& name);
    // Writes the value of every INPUT, SELECT and TEXTAREA of that name (a
    // SELECT takes the option with that value); returns how many were
    // written, 0 when the name is unknown. Nothing is ticked or submitted.
    int SetFormElementValue(int form, const std::string& name, const std::string& value);

    // Empties the document's body (waits for a pending load first).
    void ClearDocument();
    // Appends HTML at the end of the body (waits for a pending load first).
    void PasteHtmlAtEnd(const std::string& html);

signals:
    // The nearest thing to a status text: the address of the hovered link,
    // '' when the pointer leaves it.
    void StatusTextChange(const QString& text);

private:
    // Runs `function(a){...}` with `args` as its argument; the function's
    // result on success, otherwise throws.
    QVariant CallScript(const char* function, const QJsonArray& args);
    bool WaitWhileBusy(int ms);

    QWebEngineView* view_ = nullptr;
    int scriptTimeoutMs_ = DefaultScriptTimeoutMs;
    bool navigationPending_ = false;
    QElapsedTimer pendingClock_;
};

// The status text of an address the browser refuses to load.
std::string RefusedNavigationText(const std::string& url);

// Loads a URL into the browser; does not wait for the page.
void NavigateBrowser(const std::string& url, TWebBrowser* browser);
