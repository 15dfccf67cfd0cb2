// The standard reason phrase of an HTTP status code, for answers that came
// without one (HTTP/2 sends none) and for messages that name a status.
#pragma once

namespace zudoze {

// "Not Found" for 404; "" for a code without a registered phrase.
const char* http_reason_phrase(long code);

}  // namespace zudoze
