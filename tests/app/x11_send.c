/* Acts as the user at an X display for the program's start-up tests:
 *
 *   x11_send close <title-prefix>          asks the window to close, as its close button does
 *   x11_send key <title-prefix> <key>      gives the window the keyboard focus and types the key, a
 *                                          key name with modifiers before it ("Return", "ctrl+s")
 *   x11_send title <title-prefix>          prints the full title of the window
 *   x11_send atoms                         makes the window-manager atoms that a desktop has (on a bare
 *                                          virtual display they are missing, and programs started
 *                                          without them ignore close requests), says "ready" and
 *                                          stays connected, so that they last, until it is killed
 *
 * The window is the first one, in stacking order below the root, whose title starts with the prefix.
 * Exit status 0 when done, 2 when no such window exists, 1 on any other failure.
 */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

/* The window's title as UTF-8 (_NET_WM_NAME, else the raw WM_NAME); the caller frees it with XFree. */
static char* fetchTitle (Display* display, Window window)
{
    Atom type;
    int format;
    unsigned long count, remaining;
    unsigned char* data = NULL;
    const Atom netName = XInternAtom (display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom (display, "UTF8_STRING", False);

    if (XGetWindowProperty (display, window, netName, 0, 1024, False, utf8, &type, &format, &count, &remaining,
                            &data) == Success &&
        data != NULL && type == utf8)
        return (char*) data;
    if (data != NULL)
        XFree (data);

    XTextProperty property;
    if (XGetWMName (display, window, &property) && property.value != NULL)
        return (char*) property.value;
    return NULL;
}

static int titleStartsWith (Display* display, Window window, const char* prefix, char* titleOut, size_t titleSize)
{
    char* name = fetchTitle (display, window);
    int matches = 0;
    if (name != NULL)
    {
        matches = strncmp (name, prefix, strlen (prefix)) == 0;
        if (matches && titleOut != NULL)
        {
            strncpy (titleOut, name, titleSize - 1);
            titleOut[titleSize - 1] = '\0';
        }
        XFree (name);
    }
    return matches;
}

static Window findWindow (Display* display, Window parent, const char* prefix, char* titleOut, size_t titleSize)
{
    Window root, parentOfParent, *children = NULL;
    unsigned int count = 0;
    Window found = 0;

    if (!XQueryTree (display, parent, &root, &parentOfParent, &children, &count))
        return 0;

    for (unsigned int i = 0; i < count && found == 0; ++i)
    {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes (display, children[i], &attributes) || attributes.map_state != IsViewable)
            continue;
        if (titleStartsWith (display, children[i], prefix, titleOut, titleSize))
            found = children[i];
        else
            found = findWindow (display, children[i], prefix, titleOut, titleSize);
    }

    if (children != NULL)
        XFree (children);
    return found;
}

static int sendClose (Display* display, Window window)
{
    XEvent event;
    memset (&event, 0, sizeof (event));
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom (display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long) XInternAtom (display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    return XSendEvent (display, window, False, NoEventMask, &event) != 0 ? 0 : 1;
}

static KeyCode keyCodeOf (Display* display, const char* keyName)
{
    const KeySym keySym = XStringToKeysym (keyName);
    return keySym != NoSymbol ? XKeysymToKeycode (display, keySym) : 0;
}

/* Types a key with its modifiers held: "Return", "ctrl+s", "shift+Tab". */
static int typeKey (Display* display, Window window, const char* keySpec)
{
    int eventBase, errorBase, major, minor;
    if (!XTestQueryExtension (display, &eventBase, &errorBase, &major, &minor))
    {
        fprintf (stderr, "the display has no XTEST extension\n");
        return 1;
    }

    KeyCode modifiers[4];
    int numModifiers = 0;
    char spec[256];
    strncpy (spec, keySpec, sizeof (spec) - 1);
    spec[sizeof (spec) - 1] = '\0';

    char* key = spec;
    for (char* plus = strchr (key, '+'); plus != NULL && numModifiers < 4; plus = strchr (key, '+'))
    {
        *plus = '\0';
        const char* name = strcmp (key, "ctrl") == 0    ? "Control_L"
                           : strcmp (key, "shift") == 0 ? "Shift_L"
                           : strcmp (key, "alt") == 0   ? "Alt_L"
                                                        : key;
        modifiers[numModifiers] = keyCodeOf (display, name);
        if (modifiers[numModifiers] == 0)
        {
            fprintf (stderr, "unknown modifier: %s\n", key);
            return 1;
        }
        ++numModifiers;
        key = plus + 1;
    }

    const KeyCode keyCode = keyCodeOf (display, key);
    if (keyCode == 0)
    {
        fprintf (stderr, "unknown key: %s\n", key);
        return 1;
    }

    XRaiseWindow (display, window);
    XSetInputFocus (display, window, RevertToParent, CurrentTime);
    XSync (display, False);

    for (int i = 0; i < numModifiers; ++i)
        XTestFakeKeyEvent (display, modifiers[i], True, CurrentTime);
    XTestFakeKeyEvent (display, keyCode, True, CurrentTime);
    XTestFakeKeyEvent (display, keyCode, False, CurrentTime);
    for (int i = numModifiers - 1; i >= 0; --i)
        XTestFakeKeyEvent (display, modifiers[i], False, CurrentTime);
    XSync (display, False);
    return 0;
}

static int holdAtoms (Display* display)
{
    const char* names[] = { "WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS",
                            "_NET_WM_PING", "WM_STATE",         "WM_CHANGE_STATE" };
    for (size_t i = 0; i < sizeof (names) / sizeof (names[0]); ++i)
        XInternAtom (display, names[i], False);
    XSync (display, False);

    printf ("ready\n");
    fflush (stdout);
    for (;;)
        pause();
    return 0;
}

int main (int argc, char** argv)
{
    if (argc == 2 && strcmp (argv[1], "atoms") == 0)
    {
        Display* display = XOpenDisplay (NULL);
        if (display == NULL)
        {
            fprintf (stderr, "cannot open the display\n");
            return 1;
        }
        return holdAtoms (display);
    }

    if (argc < 3 || (strcmp (argv[1], "key") == 0 && argc < 4))
    {
        fprintf (stderr, "usage: %s atoms | close|title <title-prefix> | key <title-prefix> <key>\n", argv[0]);
        return 1;
    }

    Display* display = XOpenDisplay (NULL);
    if (display == NULL)
    {
        fprintf (stderr, "cannot open the display\n");
        return 1;
    }

    char title[1024] = "";
    const Window window = findWindow (display, DefaultRootWindow (display), argv[2], title, sizeof (title));
    int status = 2;
    if (window != 0)
    {
        if (strcmp (argv[1], "close") == 0)
            status = sendClose (display, window);
        else if (strcmp (argv[1], "key") == 0)
            status = typeKey (display, window, argv[3]);
        else if (strcmp (argv[1], "title") == 0)
        {
            printf ("%s\n", title);
            status = 0;
        }
        else
            status = 1;
    }

    XCloseDisplay (display);
    return status;
}
