/* Every export: the exact list of exported names, forwarding to the installed object, and
 * the warning and default without one. */
#include "recording-callbacks.h"
#include "log-capture.h"
#include "peer-process.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <utility>

namespace
{

using Outcome = std::pair<std::vector<uintptr_t>, uintptr_t>;

/* Calls fn with made arguments: the argument words and the result word (0 for void). */
template <class R, class... A, size_t... I>
Outcome call_made(R (*fn)(A...), std::index_sequence<I...>)
{
	// Each argument's type A is paired with its index I, so arguments of one type still get
	// different words, except bools, which are all 1. For parameters (const char *, bool, int) the
	// words are 0x1000, 1 and 1002, and a swapped or dropped argument shows up in the comparison.
	std::vector<uintptr_t> args = {word(made<A>((int)I))...};
	if constexpr (std::is_void_v<R>) {
		fn(made<A>((int)I)...);
		return {args, 0};
	} else {
		return {args, word(fn(made<A>((int)I)...))};
	}
}

template <class R, class... A> Outcome call_made(R (*fn)(A...))
{
	return call_made(fn, std::index_sequence_for<A...>{});
}

template <class R> uintptr_t result_word()
{
	if constexpr (std::is_void_v<R>)
		return 0;
	else
		return word(made_result<R>());
}

// Chosen for operations whose fallback is left empty in the list. With R void the overload below
// drops out, because a void parameter cannot be formed.
template <class R> uintptr_t fallback_word()
{
	return 0;
}
template <class R> uintptr_t fallback_word(R value)
{
	return word(value);
}

struct ExportCase {
	const char *name;
	// A captureless lambda converts to this plain pointer, so exports of different signatures fit
	// in one table.
	Outcome (*call)();
	uintptr_t recorded_result;
	uintptr_t fallback;
};

#define EXPORT_CASE(result, name, fallback, params, args)                                          \
	ExportCase{#name, [] { return call_made(&::name); }, result_word<result>(),                \
		   fallback_word<result>(fallback)},

const std::vector<ExportCase> forwarded = {ZUB_FRONTEND_FORWARDED(EXPORT_CASE)};

} // namespace

TEST(ShellApiExports, ExactlyTheEightyPlainNamesAndTheOneDecoratedName)
{
	peer::Result nm = peer::run({"nm", "-D", "--defined-only", SHELL_API_LIBRARY}, 30000);
	ASSERT_TRUE(nm.ok());
	std::set<std::string> exported;
	std::istringstream lines(nm.output);
	std::string address, kind, name;
	// Each defined symbol prints as three fields. Undefined ones have no address and would shift
	// the fields, hence --defined-only.
	while (lines >> address >> kind >> name)
		exported.insert(name);

	std::set<std::string> expected = {
	    "zub_frontend_get_scene_names", "zub_frontend_get_scene_collections",
	    "zub_frontend_get_profiles",
	    "_Z35zub_frontend_set_callbacks_internalP22zub_frontend_callbacks"};
	for (const ExportCase &c : forwarded)
		expected.insert(c.name);
	// Four names are listed by hand, so the forwarded table has to supply 77 distinct ones.
	EXPECT_EQ(expected.size(), 81u);
	EXPECT_EQ(exported, expected);
}

TEST(ShellApiExports, EachForwardsToItsOperationAndWarnsWithoutOne)
{
	auto *recording = new RecordingCallbacks;
	// The library now owns the object. The test keeps the pointer only to read the calls, and must
	// not delete it.
	zub_frontend_set_callbacks_internal(recording);
	for (const ExportCase &c : forwarded) {
		SCOPED_TRACE(c.name);
		// Emptied for each export, so that a size of 1 below means this very call was forwarded
		// once.
		recording->calls.clear();
		Outcome outcome = c.call();
		ASSERT_EQ(recording->calls.size(), 1u);
		EXPECT_EQ(recording->calls[0].name, c.name);
		EXPECT_EQ(recording->calls[0].args, outcome.first);
		EXPECT_EQ(outcome.second, c.recorded_result);
	}

	// This destroys the recording object, so the pointer must not be used from here on.
	zub_frontend_set_callbacks_internal(nullptr);
	LogCapture log;
	for (const ExportCase &c : forwarded) {
		SCOPED_TRACE(c.name);
		log.clear();
		Outcome outcome = c.call();
		EXPECT_EQ(outcome.second, c.fallback);
		EXPECT_EQ(log.count(), 1u);
		EXPECT_EQ(log.count(LOG_WARNING,
				    std::string("Tried to call ") + c.name + " with no callbacks!"),
			  1);
	}

	// These three return a block of strings and are not in the forwarded list, so they are checked
	// by hand. Null here means no callbacks; an installed object with no names gives a block
	// holding just a null pointer.
	struct NameList {
		const char *name;
		char **(*call)();
	} lists[] = {{"zub_frontend_get_scene_names", zub_frontend_get_scene_names},
		     {"zub_frontend_get_scene_collections", zub_frontend_get_scene_collections},
		     {"zub_frontend_get_profiles", zub_frontend_get_profiles}};
	for (const NameList &l : lists) {
		log.clear();
		EXPECT_EQ(l.call(), nullptr) << l.name;
		EXPECT_EQ(log.count(LOG_WARNING,
				    std::string("Tried to call ") + l.name + " with no callbacks!"),
			  1)
		    << l.name;
	}
}
