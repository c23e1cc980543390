#include <cstdio>

int main()
{
    std::puts("usage: quorvex-db init|demo|check FILE [--force]");
    return 2;
}
