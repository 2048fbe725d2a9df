#pragma once
// Hands a form one worker message as a worker would post it, and has the
// form handle it at once.
#include "uThreadsHelper.h"

#include <QCoreApplication>

#include <memory>
#include <utility>

inline void PostAsWorker(QObject* form, int code, TWorkerToken token, std::unique_ptr<TWorkerRecord> record)
{
    if (record)
        record->thread_id = token;
    QCoreApplication::postEvent(form, new TWorkerEvent(code, token, std::move(record)));
    QCoreApplication::sendPostedEvents(form, TWorkerEvent::EventType());
}
