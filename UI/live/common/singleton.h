/* Singleton: the one process-wide instance of a live-service class, created on first use
 * and destroyed after main returns, in reverse order of construction.  A service class
 * derives from Singleton of itself (after QObject where it is one); a private constructor
 * needs `friend class Singleton<Service>;`. */
#pragma once

template <typename T> class Singleton
{
      public:
	/* The one instance, constructed by the first call.  Concurrent first callers wait
	 * for that one construction; when the constructor throws, the next call tries again.
	 * Any thread. */
	static T &get_instance()
	{
		static T instance;
		return instance;
	}

	Singleton(const Singleton &) = delete;
	Singleton &operator=(const Singleton &) = delete;

      protected:
	Singleton() = default;
	virtual ~Singleton() = default;
};
