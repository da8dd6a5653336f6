// One running console per user and display session: the first start holds a
// local socket named after the application title; a later start finds it,
// asks the holder to come forward (handing over the file it was started
// with) and is told it must end.
#pragma once

#include <functional>
#include <string>

namespace desktop {

// True when another process already holds `name`; it has then been asked to
// come forward (when `activate`) and to open `file` (an absolute path; empty:
// none). Otherwise this process now holds the name for the rest of its life
// (needs the application object) and false comes back; a name that cannot be
// claimed also counts as not running.
// With `refusal`, a later start that handed over a file waits for the
// holder's answer: empty when it took the file, else why it refused it.
bool ClaimSingleInstance(const std::string& name, bool activate, const std::string& file = {},
                         std::string* refusal = nullptr);

// Called in the holding process, from its event loop, each time a later start
// asks it to come forward; `file` is the file handed over, or empty. The
// handler answers the later start through `answer` (empty: taken, else why
// not) before anything that waits for the user; unanswered, it hears that
// all went well once the handler returns. Nothing happens while no handler
// is set.
using AnswerStart = std::function<void(const std::string& refusal)>;
void SetActivateHandler(
    std::function<void(const std::string& file, const AnswerStart& answer)> handler);

// The socket name used for `name`: unique per user and display.
std::string InstanceSocketName(const std::string& name);

}  // namespace desktop
