/* A shared library with one function, installed by the tests under the names of the GPU runtime
   pack's libraries. */
int lyrevalePackStandIn (void)
{
    return 13;
}
