#pragma once
// Auto-fill of submission forms: the walk over the forms of the page shown in
// an embedded browser, the `formtags` mapping from a field name to a
// `profile_data` column, and the "Auto Complete" action that puts the
// project's values into every recognised field. Nothing is ever submitted.
#include <optional>
#include <string>
#include <vector>

class TWebBrowser;

// One form of the browser's top document, by its position among the forms.
// The document is read anew by every call that takes it.
struct THtmlForm {
    TWebBrowser* Browser = nullptr;
    int Index = -1;
};

// The number of forms of the document; -1 when there is no browser or its
// document cannot be read.
int GetHtmlFormCount(TWebBrowser* browser);
// The form at a 0-based index; none when the index is not below the number of
// forms. Errors of the browser are thrown.
std::optional<THtmlForm> GetHtmlForm(TWebBrowser* browser, int index);
// The name of every INPUT, SELECT and TEXTAREA of the form in document order,
// '' for a control without a name, once per control. Errors are thrown.
std::vector<std::string> GetHtmlFormFieldNames(const THtmlForm& form);
// Writes the value into every INPUT, SELECT and TEXTAREA of the form with that
// name, one control at a time; a name no control has does nothing. Throws
// std::runtime_error naming the field when a control refuses the value.
void SetHtmlFormFieldValue(const THtmlForm& form, const std::string& name, const std::string& value);

// The `profile_data` column for a field name: `tag_name` of the first
// `formtags` row, in table order, whose `tag_value` equals the name without
// regard to ASCII case; trimmed; '' when none matches.
std::string LookupFormTag(const std::string& fieldName);
// The project's value of a `profile_data` column, trimmed; '' when the project
// has no row. Throws EDatabaseError "Field '<column>' not found" when the
// table has no such column, whether or not the project has a row.
std::string GetProfileValue(int profileId, const std::string& column);

enum class TAutoCompleteResult {
    Done,            // every form was walked
    NoForms,         // no forms, or the document could not be read
    StillLoading,    // the page did not finish loading within the wait limit
    AlreadyRunning,  // an earlier Auto Complete on this browser is still waiting
    BrowserClosed,   // the browser went away while we waited for it
    Failed,          // an error stopped the walk; it has been shown to the user
};

// "Auto Complete": waits for the page to load (50 ms steps, pending events
// processed), then writes the project's value into every field of every form
// whose name `formtags` maps, forms and fields in document order. Fields
// already written keep their values when an error stops the walk; the error
// is shown by the application's default handler and nothing is thrown.
TAutoCompleteResult AutoCompleteForms(TWebBrowser* browser, int profileId);

// How many 50 ms steps AutoCompleteForms waits for a loading page (1200 by
// default); returns the previous limit. For tests that need a short wait.
int SetAutoCompleteWaitLimit(int steps);
