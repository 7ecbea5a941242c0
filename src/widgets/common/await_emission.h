#pragma once
// Awaiting the "it is over" signal of a widget that may be deleted right after it says so (a
// dialog or page emits its finished / closed signal from its destructor when it is removed
// with its window). qCoro(sender, signal) would never resume then: its queued resumption is
// tied to the sender and dropped with it. Here a relay that outlives the sender carries it.

#include <QObject>
#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>

class EmissionRelay : public QObject {
    Q_OBJECT
signals:
    void fired(int value);
};

// Gives the signal's int argument (0 for a signal without arguments).
template <typename Sender, typename Signal>
QCoro::Task<int> awaitEmission(Sender* sender, Signal signal)
{
    auto relay = std::make_unique<EmissionRelay>();
    QObject::connect(
        sender, signal, relay.get(),
        [r = relay.get()](auto... args) {
            int value = 0;
            ((value = int(args)), ...);
            emit r->fired(value);
        },
        Qt::DirectConnection);
    co_return co_await qCoro(relay.get(), &EmissionRelay::fired);
}
