/* The texts a push start or stop record may be signed over.  The client sends these
 * records with the push URL percent-encoded inside them but signs the record that holds
 * the URL as it is ("0" in a stop record when no URL was stored), so the stand-in rebuilds
 * that record from the received one: the URL field is decoded in place.  Every other
 * record is signed over its body as received. */
#pragma once

#include <string>
#include <vector>

namespace live_service
{

/* The body itself first, then, for "v2.pushStart", "v2.pushStop", "v3.pushStart" and
 * "v3.pushStop", the body with its URL field decoded (and, when that field is empty, set
 * to "0"). */
std::vector<std::string> push_record_sign_texts(const std::string &type, const std::string &body);

} // namespace live_service
