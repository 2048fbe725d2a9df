/*
 * Installs a responder for the program's dialog requests. Each request is logged. Message,
 * Information and Error boxes pass at once, and every other kind takes the oldest queued answer.
 * Answer fills that queue in call order, Texts reads the log back, and the destructor removes the
 * responder and fails the test if answers are left over.
 */
#include "ScriptedDialogs.h"

#include <gtest/gtest.h>

TScriptedDialogs::TScriptedDialogs()
{
    SetDialogResponder([this](const TDialogRequest& request, std::string& value) {
        shown_.push_back(request);
        if (request.kind == TDialogRequest::Message || request.kind == TDialogRequest::Information ||
            request.kind == TDialogRequest::Error)
            return true;
        if (answers_.empty()) {
            ADD_FAILURE() << "unexpected question: " << request.text;
            return false;
        }
        // Copied out of the queue before the pop. If meanwhile opens another question, that
        // question takes the next queued answer.
        auto [ok, text, meanwhile] = answers_.front();
        answers_.pop_front();
        if (meanwhile)
            meanwhile();
        if (request.kind != TDialogRequest::Confirm)
            value = text;  // typed text, or the chosen folder or file
        return ok;
    });
}

TScriptedDialogs::~TScriptedDialogs()
{
    SetDialogResponder(nullptr);
    EXPECT_TRUE(answers_.empty()) << answers_.size() << " scripted answers were never asked for";
}

void TScriptedDialogs::Answer(bool ok, const std::string& text, std::function<void()> meanwhile)
{
    answers_.push_back({ok, text, std::move(meanwhile)});
}

std::vector<std::string> TScriptedDialogs::Texts() const
{
    std::vector<std::string> out;
    for (const auto& r : shown_)
        out.push_back(r.text);
    return out;
}
