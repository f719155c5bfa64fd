/* The tests run with an application object, so that queued invocations reach the
 * recording receiver on this (the interface) thread. */
#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
	QCoreApplication app(argc, argv);
	::testing::InitGoogleTest(&argc, argv);
	return RUN_ALL_TESTS();
}
