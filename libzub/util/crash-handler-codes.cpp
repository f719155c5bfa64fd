// Fatal signals mapped to the exception codes that crash reports carry.
//
//   signal (si_code)                 code        meaning in the report
//   SIGSEGV                          C0000005    access violation
//   SIGBUS  (BUS_ADRALN)             80000002    datatype misalignment
//   SIGBUS  (other)                  C0000006    in-page error (mapped file gone, ...)
//   SIGILL  (ILL_PRVOPC, ILL_PRVREG) C0000096    privileged instruction
//   SIGILL  (other)                  C000001D    illegal instruction
//   SIGFPE  (FPE_INTDIV)             C0000094    integer divide by zero
//   SIGFPE  (FPE_INTOVF)             C0000095    integer overflow
//   SIGFPE  (FPE_FLTDIV)             C000008E    float divide by zero
//   SIGFPE  (FPE_FLTOVF)             C0000091    float overflow
//   SIGFPE  (FPE_FLTUND)             C0000093    float underflow
//   SIGFPE  (FPE_FLTRES)             C000008F    float inexact result
//   SIGFPE  (FPE_FLTSUB)             C000008C    array bounds exceeded
//   SIGFPE  (FPE_FLTINV, other)      C0000090    float invalid operation
//   SIGABRT                          40000015    fatal application exit (abort)
//   SIGTRAP                          80000003    breakpoint
#include "crash-handler-internal.h"

uint32_t crash_exception_code(int signo, int si_code)
{
	switch (signo) {
	case SIGSEGV:
		return 0xC0000005;
	case SIGBUS:
		return si_code == BUS_ADRALN ? 0x80000002 : 0xC0000006;
	case SIGILL:
		return (si_code == ILL_PRVOPC || si_code == ILL_PRVREG) ? 0xC0000096 : 0xC000001D;
	case SIGFPE:
		switch (si_code) {
		case FPE_INTDIV:
			return 0xC0000094;
		case FPE_INTOVF:
			return 0xC0000095;
		case FPE_FLTDIV:
			return 0xC000008E;
		case FPE_FLTOVF:
			return 0xC0000091;
		case FPE_FLTUND:
			return 0xC0000093;
		case FPE_FLTRES:
			return 0xC000008F;
		case FPE_FLTSUB:
			return 0xC000008C;
		default:
			return 0xC0000090;
		}
	case SIGABRT:
		return 0x40000015;
	case SIGTRAP:
		return 0x80000003;
	default:
		return 0;
	}
}
