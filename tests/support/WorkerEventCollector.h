#pragma once
// Stands in for a form on a worker channel: keeps a copy, made by Read(), of
// every event the workers post, in the order they arrive.
#include "uThreadsHelper.h"

#include <QCoreApplication>
#include <QObject>

#include <utility>
#include <vector>

template <class TPostedEvent>
class TWorkerEventCollector : public QObject {
public:
    using TPosted = TPostedEvent;
    std::vector<TPosted> posted;

    // Hands over what is pending; returns everything kept so far.
    std::vector<TPosted> Deliver()
    {
        QCoreApplication::sendPostedEvents(this, TWorkerEvent::EventType());
        return posted;
    }
    // Hands over what is pending; returns what came since the last take.
    std::vector<TPosted> TakeDelivered()
    {
        QCoreApplication::sendPostedEvents(this, TWorkerEvent::EventType());
        return std::exchange(posted, {});
    }

protected:
    virtual TPosted Read(const TWorkerEvent& event) = 0;

    bool event(QEvent* e) override
    {
        if (e->type() != TWorkerEvent::EventType())
            return QObject::event(e);
        posted.push_back(Read(*static_cast<TWorkerEvent*>(e)));
        return true;
    }
};
