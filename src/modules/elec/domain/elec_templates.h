#pragma once

#include "modules/elec/domain/elec_models.h"

namespace kvq {

struct LinkageDoc;

// Numbers the elements the local builders create, "E" for components and "W" for wires, from one
// running count: an id handed out is never handed out again by the same counter.
class ElecIdCounter {
public:
    // The counter of the running application, shared by the templates and the mechanism import.
    static ElecIdCounter& processDefault();

    // The prefix and the next value, at least two digits: "E07", "W123".
    QString next(QChar prefix);
    qint64 value() const { return _value; }
    void setValue(qint64 value) { _value = value; }

private:
    qint64 _value = 0;
};

// A validated motor circuit without a ledger: feed, main breaker, contactor, thermal relay, motor,
// PLC with two buttons and a valve, and the further contactors of reversing and star-delta.
ElecDocPtr buildElecTemplateDoc(
    ElecTemplate which, const QString& description, ElecIdCounter& ids = ElecIdCounter::processDefault());

// A validated first design for a mechanism: feed, main breaker and PLC, and a contactor, motor and
// running feedback for each of its motors (at least one). Only the number of motors is read.
ElecDocPtr buildElecFromLinkage(const LinkageDoc& mechanism, const QString& description,
    ElecIdCounter& ids = ElecIdCounter::processDefault());

} // namespace kvq
