/* Acts as the user at an X display for the program's start-up tests:
 *
 *   x11_send [--pid P] close <title-prefix>  asks the window to close, as its close button does
 *   x11_send [--pid P] key <title-prefix> <key>
 *                                            types a key into the window: a key name with the
 *                                            modifiers held before it ("Return", "ctrl+s")
 *   x11_send [--pid P] title <title-prefix>  prints the full title of the window
 *   x11_send [--pid P] grab <title-prefix> <file>
 *                                            writes what the window shows (as a binary PPM image)
 *   x11_send atoms                           makes the window-manager atoms that a desktop has (on a
 *                                            bare virtual display they are missing, and programs
 *                                            started without them ignore close requests), says
 *                                            "ready" and stays connected, so that they last, until
 *                                            it is killed
 *
 * The window is the first one, in stacking order below the root, whose title starts with the prefix
 * and, with --pid, that belongs to that process (tests running at once share the display). Keys
 * are sent to the window itself, so they do not depend on where the keyboard focus is; modifiers
 * are held on the display's keyboard meanwhile, where programs read their state.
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

static long wantedPid = 0;

static int belongsToWantedProcess (Display* display, Window window)
{
    if (wantedPid == 0)
        return 1;

    Atom type;
    int format;
    unsigned long count, remaining;
    unsigned char* data = NULL;
    const Atom pidAtom = XInternAtom (display, "_NET_WM_PID", False);
    int matches = 0;
    if (XGetWindowProperty (display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &remaining,
                            &data) == Success &&
        data != NULL && count == 1 && format == 32)
        matches = (long) *(unsigned long*) data == wantedPid;
    if (data != NULL)
        XFree (data);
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
        if (titleStartsWith (display, children[i], prefix, titleOut, titleSize) &&
            belongsToWantedProcess (display, children[i]))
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

/* Types a key with its modifiers held: "Return", "ctrl+s", "shift+Tab". */
/* Types a key with its modifiers held: "Return", "ctrl+s", "shift+Tab". */
static int typeKey (Display* display, Window window, const char* keySpec)
{
    unsigned int state = 0;
    KeyCode modifiers[3];
    int numModifiers = 0;
    char keyText[256];
    strncpy (keyText, keySpec, sizeof (keyText) - 1);
    keyText[sizeof (keyText) - 1] = '\0';

    char* key = keyText;
    for (char* plus = strchr (key, '+'); plus != NULL && numModifiers < 3; plus = strchr (key, '+'))
    {
        *plus = '\0';
        const char* modifierKey = NULL;
        if (strcmp (key, "ctrl") == 0)
        {
            state |= ControlMask;
            modifierKey = "Control_L";
        }
        else if (strcmp (key, "shift") == 0)
        {
            state |= ShiftMask;
            modifierKey = "Shift_L";
        }
        else if (strcmp (key, "alt") == 0)
        {
            state |= Mod1Mask;
            modifierKey = "Alt_L";
        }
        else
        {
            fprintf (stderr, "unknown modifier: %s\n", key);
            return 1;
        }
        modifiers[numModifiers++] = XKeysymToKeycode (display, XStringToKeysym (modifierKey));
        key = plus + 1;
    }

    const KeySym keySym = XStringToKeysym (key);
    const KeyCode keyCode = keySym != NoSymbol ? XKeysymToKeycode (display, keySym) : 0;
    if (keyCode == 0)
    {
        fprintf (stderr, "unknown key: %s\n", key);
        return 1;
    }

    int eventBase, errorBase, major, minor;
    if (numModifiers > 0 && !XTestQueryExtension (display, &eventBase, &errorBase, &major, &minor))
    {
        fprintf (stderr, "the display has no XTEST extension to hold the modifiers\n");
        return 1;
    }

    for (int i = 0; i < numModifiers; ++i)
        XTestFakeKeyEvent (display, modifiers[i], True, CurrentTime);
    XSync (display, False);

    XEvent event;
    memset (&event, 0, sizeof (event));
    event.xkey.display = display;
    event.xkey.window = window;
    event.xkey.root = DefaultRootWindow (display);
    event.xkey.subwindow = None;
    event.xkey.time = CurrentTime;
    event.xkey.x = event.xkey.y = 1;
    event.xkey.x_root = event.xkey.y_root = 1;
    event.xkey.same_screen = True;
    event.xkey.keycode = keyCode;
    event.xkey.state = state;

    event.xkey.type = KeyPress;
    int sent = XSendEvent (display, window, True, KeyPressMask, &event);
    event.xkey.type = KeyRelease;
    sent = sent && XSendEvent (display, window, True, KeyReleaseMask, &event);
    XSync (display, False);

    // The program reads the modifiers while it handles the key, which may be a moment later.
    if (numModifiers > 0)
        usleep (300 * 1000);
    for (int i = numModifiers - 1; i >= 0; --i)
        XTestFakeKeyEvent (display, modifiers[i], False, CurrentTime);
    XSync (display, False);
    return sent ? 0 : 1;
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

/* Writes the window's pixels, as the display shows them now, as a binary PPM file. */
static int grabWindow (Display* display, Window window, const char* path)
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes (display, window, &attributes) || attributes.width <= 0 || attributes.height <= 0)
        return 1;

    XImage* image = XGetImage (display, window, 0, 0, (unsigned int) attributes.width,
                               (unsigned int) attributes.height, AllPlanes, ZPixmap);
    if (image == NULL)
        return 1;

    FILE* file = fopen (path, "wb");
    int status = 1;
    if (file != NULL)
    {
        fprintf (file, "P6\n%d %d\n255\n", image->width, image->height);
        for (int y = 0; y < image->height; ++y)
            for (int x = 0; x < image->width; ++x)
            {
                const unsigned long pixel = XGetPixel (image, x, y);
                const unsigned char rgb[3] = { (unsigned char) ((pixel & image->red_mask) >> 16),
                                               (unsigned char) ((pixel & image->green_mask) >> 8),
                                               (unsigned char) (pixel & image->blue_mask) };
                fwrite (rgb, 1, 3, file);
            }
        status = fclose (file) == 0 ? 0 : 1;
    }

    XDestroyImage (image);
    return status;
}

int main (int argc, char** argv)
{
    const char* program = argv[0];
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

    if (argc >= 3 && strcmp (argv[1], "--pid") == 0)
    {
        wantedPid = strtol (argv[2], NULL, 10);
        argv += 2;
        argc -= 2;
    }

    if (argc < 3 || ((strcmp (argv[1], "key") == 0 || strcmp (argv[1], "grab") == 0) && argc < 4))
    {
        fprintf (stderr,
                 "usage: %s atoms | [--pid P] close|title <title-prefix> | [--pid P] key <title-prefix> <key>"
                 " | [--pid P] grab <title-prefix> <file>\n",
                 program);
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
        else if (strcmp (argv[1], "grab") == 0)
            status = grabWindow (display, window, argv[3]);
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
