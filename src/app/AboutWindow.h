#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The content of the "About" dialog: the logo, the product title, the maker's web site (when the
    deployment names one), the version and build date, the credits and the maker's notice.
*/
class AboutWindow : public juce::Component
{
public:
    AboutWindow();
    ~AboutWindow() override;

    /** Opens the About dialog (modal, deleted when dismissed, always on top) centred over
        `centreOver` (over the screen when nullptr) and returns it.
    */
    static juce::DialogWindow* launch (juce::Component* centreOver);

    /** "Version " + the application version + "    Build date: " + the build date as "19 Nov 2026". */
    static juce::String getVersionText();

    /** A compiler date ("Nov 19 2026", or "Nov  9 2026") as day, month and year ("9 Nov 2026");
        any other text is returned unchanged.
    */
    static juce::String formatBuildDate (const juce::String& compilerDate);

    /** The 128 by 128 logo. */
    static juce::Image createLogo();

    juce::Label& getTitleLabel() noexcept { return title; }
    juce::Label& getVersionLabel() noexcept { return version; }
    juce::HyperlinkButton& getWebsiteLink() noexcept { return website; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    juce::ImageComponent logo;
    juce::Label title;
    juce::HyperlinkButton website;
    juce::Label version, credits, notice;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutWindow)
};
