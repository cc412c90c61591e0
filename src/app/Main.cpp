#include "app/TheApp.h"

#include <new>

// The framework builds the application object through this factory, calls
// TheApp::initialise with the command line and then runs the message loop.
static juce::JUCEApplicationBase* createTheApp()
{
    return new (std::nothrow) TheApp();
}

int main (int argc, char* argv[])
{
    juce::JUCEApplicationBase::createInstance = &createTheApp;
    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}
