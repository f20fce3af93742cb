// The main of every test program: the tests run in a private session.
#include <gtest/gtest.h>

#include "support/private_session.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    pn::test::PrivateSession session;
    return RUN_ALL_TESTS();
}
