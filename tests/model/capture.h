// Test support: record the model's message boxes instead of showing them.
#pragma once

#include <string>
#include <vector>

#include "alloc.h"
#include "msgbox.h"

struct CapturedMessage {
    OwnerWnd owner;
    std::string text;
    std::string caption;  // empty when the box has none
    bool hasCaption;
    unsigned style;
};

class MessageCapture {
public:
    explicit MessageCapture(int answer = MSG_IDOK) : answer_(answer) { setMessageHook(&MessageCapture::hook, this); }
    ~MessageCapture() { setMessageHook(nullptr, nullptr); }
    MessageCapture(const MessageCapture &) = delete;
    MessageCapture &operator=(const MessageCapture &) = delete;

    std::vector<CapturedMessage> messages;
    void clear() { messages.clear(); }

private:
    static int hook(void *context, OwnerWnd owner, const char *text, const char *caption, unsigned style)
    {
        auto *self = static_cast<MessageCapture *>(context);
        self->messages.push_back({owner, text, caption ? caption : "", caption != nullptr, style});
        return self->answer_;
    }
    int answer_;
};

// Makes the k-th allocation from now fail for the lifetime of the object.
class AllocFailure {
public:
    explicit AllocFailure(long k) { allocFailAt(k); }
    ~AllocFailure() { allocFailAt(0); }
    AllocFailure(const AllocFailure &) = delete;
    AllocFailure &operator=(const AllocFailure &) = delete;
};
