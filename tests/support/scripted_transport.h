#pragma once

#include "ai/http_transport.h"

#include <QCoreApplication>
#include <QTimer>
#include <memory>

namespace kvq::test {

// One scripted answer: the head, the chunks one event each, then the end or a failure.
struct ScriptedResponse {
    int status = 200;
    qint64 contentLength = -1;
    QList<QByteArray> chunks;
    std::optional<HttpFailure> failure; // reported after the chunks
    bool hang = false; // nothing after the chunks

    static ScriptedResponse answer(int status, qint64 contentLength, QList<QByteArray> chunks)
    {
        ScriptedResponse r;
        r.status = status;
        r.contentLength = contentLength;
        r.chunks = std::move(chunks);
        return r;
    }
    // No head at all: the connection fails.
    static ScriptedResponse failing(HttpFailureKind kind)
    {
        ScriptedResponse r;
        r.status = 0;
        r.failure = HttpFailure { kind, QStringLiteral("scripted failure") };
        return r;
    }
};

// A transport that plays answers in order and records what was asked of it. Pauses are recorded
// and not waited for.
class ScriptedTransport : public HttpTransport {
public:
    QList<ScriptedResponse> script;
    QList<HttpRequest> requests;
    QList<int> pauses;
    int aborts = 0;

    std::unique_ptr<HttpCall> send(const HttpRequest& request, HttpHandlers handlers) override
    {
        requests.append(request);
        auto state = std::make_shared<State>();
        state->owner = this;
        state->handlers = std::move(handlers);
        state->response = script.isEmpty() ? ScriptedResponse::answer(404, 0, {}) : script.takeFirst();
        schedule(state);
        return std::make_unique<Call>(state);
    }

private:
    struct State {
        ScriptedTransport* owner = nullptr;
        HttpHandlers handlers;
        ScriptedResponse response;
        int step = 0; // 0 head, 1..n chunks, n+1 end
        bool closed = false;
    };

    class Call : public HttpCall {
    public:
        explicit Call(std::shared_ptr<State> state)
            : _state(std::move(state))
        {
        }
        ~Call() override { abort(); }
        void abort() override
        {
            if (_state->closed)
                return;
            _state->closed = true;
            ++_state->owner->aborts;
        }
        void pause(int ms) override { _state->owner->pauses.append(ms); }

    private:
        std::shared_ptr<State> _state;
    };

    static void schedule(const std::shared_ptr<State>& state)
    {
        QTimer::singleShot(0, QCoreApplication::instance(), [state] { advance(state); });
    }

    static void advance(const std::shared_ptr<State>& state)
    {
        if (state->closed)
            return;
        const ScriptedResponse& r = state->response;
        const int step = state->step++;
        if (step == 0) {
            if (r.status == 0) { // no head at all: the failure at once
                state->closed = true;
                state->handlers.onEnd(r.failure);
                return;
            }
            state->handlers.onHead(r.status, r.contentLength);
        } else if (step <= r.chunks.size()) {
            state->handlers.onChunk(r.chunks[step - 1]);
        } else {
            if (r.hang)
                return;
            state->closed = true;
            state->handlers.onEnd(r.failure);
            return;
        }
        if (!state->closed)
            schedule(state);
    }
};

} // namespace kvq::test
