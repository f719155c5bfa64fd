/* A callbacks object that records each operation's name and arguments (as machine words)
 * and answers with a made-up result, and the made-up values the tests pass and expect. */
#pragma once

#include "shell-api.h"
#include "frontend-operations.h"

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

/* A value of type T that stands for argument i (pointers are never dereferenced). */
template <class T> T made(int i)
{
	if constexpr (std::is_pointer_v<T>)
		return reinterpret_cast<T>(uintptr_t(0x1000 + 0x10 * i));
	else if constexpr (std::is_same_v<T, bool>)
		return true;
	else
		return static_cast<T>(1000 + i);
}

template <class T> uintptr_t word(T v)
{
	if constexpr (std::is_pointer_v<T>)
		return reinterpret_cast<uintptr_t>(v);
	else
		return static_cast<uintptr_t>(v);
}

template <class... A> std::vector<uintptr_t> words(A... a)
{
	return {word(a)...};
}

/* What a recording object answers: made<R>(99). */
template <class R> R made_result()
{
	if constexpr (!std::is_void_v<R>)
		return made<R>(99);
}

struct Call {
	std::string name;
	std::vector<uintptr_t> args;
};

struct RecordingCallbacks : zub_frontend_callbacks {
	std::vector<Call> calls;
	int *destroyed = nullptr;
	std::vector<zub_source_t *> scenes;
	std::vector<std::string> names;

	~RecordingCallbacks() override
	{
		if (destroyed)
			++*destroyed;
	}

#define RECORD_OPERATION(result, name, fallback, params, args)                                     \
	result name params override                                                                \
	{                                                                                          \
		calls.push_back({#name, words args});                                              \
		return made_result<result>();                                                      \
	}
	ZUB_FRONTEND_FORWARDED(RECORD_OPERATION)
#undef RECORD_OPERATION

	void zub_frontend_get_scene_collections(std::vector<std::string> &out) override
	{
		calls.push_back({"zub_frontend_get_scene_collections", {}});
		out = names;
	}
	void zub_frontend_get_profiles(std::vector<std::string> &out) override
	{
		calls.push_back({"zub_frontend_get_profiles", {}});
		out = names;
	}
	void reserved_slot_1() override {}
	void reserved_slot_2() override {}
	void reserved_slot_3() override {}
	void reserved_slot_4() override {}
};
