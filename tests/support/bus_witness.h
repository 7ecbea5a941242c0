#pragma once
// Hears this program on the accessibility bus from a process of its own, as a screen reader does:
// a listener (AtSpiListener) in a child of the test program, which asks for every event kind and
// reads their sources over the bus while this program goes on. What it counts is what reaches a
// screen reader, measured where a screen reader measures it.
//
//     BusWitness witness;                  // in a class registered with LUMAQ_DESKTOP_TEST
//     QVERIFY2(witness.start(), qPrintable(witness.problem()));
//     QVERIFY(witness.clear());            // hears from here on
//     J_DO(client.send("showcase"));
//     const auto heard = witness.report();  // what arrived up to now
//     QVERIFY2(heard && heard->mostInASecond <= 8, qPrintable(heard->busiest));
//
// Each call waits, serving this program's events meanwhile, until the child has heard everything
// this program raised before it: a marker event that follows is heard last. The child ends with
// the witness (main() runs it when ORIVEL_BUS_WITNESS names the process to hear). With
// ORIVEL_BUS_WITNESS_WATCH set too, the child hears any program (the client started by hand) and
// prints each second's events as they come:
//
//     ORIVEL_BUS_WITNESS=$(pidof orivel) ORIVEL_BUS_WITNESS_WATCH=1 build/tests/tst_journeys

#include <QProcess>
#include <QString>
#include <optional>

class BusWitness {
public:
    BusWitness() = default;
    ~BusWitness();
    BusWitness(const BusWitness&) = delete;
    BusWitness& operator=(const BusWitness&) = delete;

    // Starts the child and waits until it hears this program; false with problem() saying why.
    bool start();
    QString problem() const { return m_problem; }
    // Forgets what was heard so far.
    bool clear();

    struct Heard {
        int total = 0;          // events heard since the last clear(), of every kind, markers aside
        int mostInASecond = 0;  // the most of them that arrived within any one second
        QString busiest;        // that second's events counted by kind and source, for a failure
    };
    std::optional<Heard> report();

    // In the child: whether this process is one, and its work (main() returns what it returns).
    static bool inChild();
    static int serve();

private:
    std::optional<QString> ask(const QString& command);

    QProcess m_child;
    QString m_problem;
};
