#pragma once
// The guard rule, for clang's thread-safety analysis (-Wthread-safety): the guard is a
// capability; a plain kernel operation REQUIRES(guard), a guarded variant REQUIRES(!guard)
// and takes it itself, epilogues run holding it, thread bodies without it. Under g++
// the annotations compile to nothing.
#if defined(__clang__)
#define GUARD_RULE(x) __attribute__((x))
#else
#define GUARD_RULE(x)
#endif

#define CAPABILITY(name) GUARD_RULE(capability(name))
#define SCOPED_CAPABILITY GUARD_RULE(scoped_lockable)
#define ACQUIRE(...) GUARD_RULE(acquire_capability(__VA_ARGS__))
#define RELEASE(...) GUARD_RULE(release_capability(__VA_ARGS__))
#define REQUIRES(...) GUARD_RULE(requires_capability(__VA_ARGS__))
#define EXCLUDES(...) GUARD_RULE(locks_excluded(__VA_ARGS__))
#define GUARDED_BY(x) GUARD_RULE(guarded_by(x))
#define NO_THREAD_SAFETY_ANALYSIS GUARD_RULE(no_thread_safety_analysis)
