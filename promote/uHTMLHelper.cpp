#include "uHTMLHelper.h"

#include "uApplication.h"
#include "uBrowser.h"
#include "uDatabase.h"
#include "uHelper.h"
#include "uStrings.h"

#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <set>
#include <stdexcept>

namespace {

constexpr int WaitStepMs = 50;
constexpr int DefaultWaitSteps = 1200;  // one minute
int g_waitSteps = DefaultWaitSteps;

// Browsers with an Auto Complete under way. The load wait runs a local event
// loop, so a second click can arrive inside the first one's wait.
std::vector<const TWebBrowser*> g_running;

class TRunningMark {
public:
    explicit TRunningMark(const TWebBrowser* browser) : browser_(browser) { g_running.push_back(browser); }
    ~TRunningMark() { g_running.erase(std::find(g_running.begin(), g_running.end(), browser_)); }
    TRunningMark(const TRunningMark&) = delete;
    TRunningMark& operator=(const TRunningMark&) = delete;

private:
    const TWebBrowser* browser_;
};

bool IsFormField(const std::string& tagName)
{
    // XHTML documents report tag names in lower case.
    return SameTextAscii(tagName, "INPUT") || SameTextAscii(tagName, "SELECT") ||
           SameTextAscii(tagName, "TEXTAREA");
}

// False when the page is still loading after the last step, or the browser
// was destroyed by an event handled meanwhile.
bool WaitForBrowser(const QPointer<TWebBrowser>& browser)
{
    for (int step = 0; browser && browser->Busy(); ++step) {
        if (step >= g_waitSteps)
            return false;
        QEventLoop loop;
        QTimer::singleShot(WaitStepMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return !browser.isNull();
}

void FillForm(const THtmlForm& form, int profileId)
{
    // One write covers every control of a name, so a repeated name is done.
    std::set<std::string> written;
    for (const std::string& name : GetHtmlFormFieldNames(form)) {
        if (name.empty() || written.count(name))
            continue;
        const std::string column = LookupFormTag(name);
        if (column.empty())
            continue;
        SetHtmlFormFieldValue(form, name, GetProfileValue(profileId, column));
        written.insert(name);
    }
}

}  // namespace

int GetHtmlFormCount(TWebBrowser* browser)
{
    return browser ? browser->FormCount() : -1;
}

std::optional<THtmlForm> GetHtmlForm(TWebBrowser* browser, int index)
{
    if (!browser || index < 0 || browser->FormElementCount(index) < 0)
        return std::nullopt;
    return THtmlForm{browser, index};
}

std::vector<std::string> GetHtmlFormFieldNames(const THtmlForm& form)
{
    std::vector<std::string> names;
    if (!form.Browser)
        return names;
    for (const THtmlElement& element : form.Browser->FormElements(form.Index))
        if (IsFormField(element.TagName))
            names.push_back(element.Name);
    return names;
}

void SetHtmlFormFieldValue(const THtmlForm& form, const std::string& name, const std::string& value)
{
    if (!form.Browser)
        return;
    try {
        form.Browser->SetFormElementValue(form.Index, name, value);
    } catch (const std::exception& e) {
        throw std::runtime_error("Auto Complete stopped at the field '" + name + "': " + e.what());
    }
}

std::string LookupFormTag(const std::string& fieldName)
{
    // A control without a name cannot be recognised, whatever rows there are.
    if (fieldName.empty())
        return "";
    TTableCursor tags;
    tags.Open(GetDatabaseFileName(), "formtags");
    if (!tags.Locate("tag_value", fieldName, true))
        return "";
    return Trim(tags.FieldByName("tag_name").AsString());
}

std::string GetProfileValue(int profileId, const std::string& column)
{
    TTableCursor data;
    data.Open(GetDatabaseFileName(), "profile_data");
    // The column comes from table data: it is only ever looked up among the
    // table's own columns, and a wrong one is reported even without a row.
    TField field = data.FieldByName(column);
    if (!data.Locate("profile_id", static_cast<int64_t>(profileId)))
        return "";
    return Trim(field.AsString());
}

TAutoCompleteResult AutoCompleteForms(TWebBrowser* browser, int profileId)
{
    if (!browser)
        return TAutoCompleteResult::NoForms;
    if (std::find(g_running.begin(), g_running.end(), browser) != g_running.end())
        return TAutoCompleteResult::AlreadyRunning;
    TRunningMark mark(browser);
    try {
        QPointer<TWebBrowser> alive(browser);
        if (!WaitForBrowser(alive))
            return alive ? TAutoCompleteResult::StillLoading : TAutoCompleteResult::BrowserClosed;
        const int count = GetHtmlFormCount(browser);
        if (count <= 0)
            return TAutoCompleteResult::NoForms;
        for (int i = 0; i < count; ++i)
            if (auto form = GetHtmlForm(browser, i))
                FillForm(*form, profileId);
        return TAutoCompleteResult::Done;
    } catch (const std::exception& e) {
        HandleException(e);
        return TAutoCompleteResult::Failed;
    }
}

int SetAutoCompleteWaitLimit(int steps)
{
    const int previous = g_waitSteps;
    g_waitSteps = std::max(0, steps);
    return previous;
}
