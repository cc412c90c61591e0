#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <algorithm>

namespace drow
{
/** Keeps an array of objects in step with the children of a parent tree: one object per child that
    isSuitableType accepts, in the children's order. ObjectType has a public `state` member holding
    its child tree.

    The derived class calls rebuildObjects at the end of its constructor and freeObjects first in
    its destructor (the callbacks are its own virtual functions). Message thread only.
*/
template<typename ObjectType>
class ValueTreeObjectList : public juce::ValueTree::Listener
{
public:
    explicit ValueTreeObjectList (const juce::ValueTree& parentTree)
        : parent (parentTree)
    {
        parent.addListener (this);
    }

    ~ValueTreeObjectList() override
    {
        // The derived class must have called freeObjects in its destructor.
        jassert (objects.isEmpty());
    }

    /** Builds an object for every suitable child (the list must be empty). */
    void rebuildObjects()
    {
        jassert (objects.isEmpty());

        for (const auto& child : parent)
            if (isSuitableType (child))
                if (auto* object = createNewObject (child))
                    objects.add (object);
    }

    /** Stops listening and deletes every object, last to first. */
    void freeObjects()
    {
        parent.removeListener (this);
        deleteAllObjects();
    }

    /** Listens to another parent and builds its objects; the old objects must be freed first. */
    void bindToParent (const juce::ValueTree& newParent)
    {
        jassert (objects.isEmpty());
        parent.removeListener (this);
        parent = newParent;
        parent.addListener (this);
        rebuildObjects();
    }

    virtual bool isSuitableType (const juce::ValueTree& tree) const = 0;
    virtual ObjectType* createNewObject (const juce::ValueTree& tree) = 0;
    virtual void deleteObject (ObjectType* object) = 0;
    virtual void newObjectAdded (ObjectType* object) = 0;
    virtual void objectRemoved (ObjectType* object) = 0;
    virtual void objectOrderChanged() = 0;

    /** Index of the object of a child tree, or -1. */
    int indexOf (const juce::ValueTree& tree) const noexcept
    {
        for (int i = 0; i < objects.size(); ++i)
            if (objects.getUnchecked (i)->state == tree)
                return i;

        return -1;
    }

    //==============================================================================
    void valueTreeChildAdded (juce::ValueTree& changedParent, juce::ValueTree& tree) override
    {
        if (changedParent != parent || !isSuitableType (tree))
            return;

        const auto treeIndex = parent.indexOf (tree);
        auto* object = createNewObject (tree);

        if (object == nullptr)
            return;

        // The new object goes before the first object whose tree comes after it.
        auto position = objects.size();
        for (int i = 0; i < objects.size(); ++i)
            if (parent.indexOf (objects.getUnchecked (i)->state) > treeIndex)
            {
                position = i;
                break;
            }

        objects.insert (position, object);
        newObjectAdded (object);
    }

    void valueTreeChildRemoved (juce::ValueTree& exParent, juce::ValueTree& tree, int) override
    {
        if (exParent != parent || !isSuitableType (tree))
            return;

        const auto index = indexOf (tree);

        if (index < 0)
            return;

        auto* object = objects.removeAndReturn (index);
        objectRemoved (object);
        deleteObject (object);
    }

    void valueTreeChildOrderChanged (juce::ValueTree& changedParent, int, int) override
    {
        if (changedParent != parent)
            return;

        sortToMatchTree();
        objectOrderChanged();
    }

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override {}
    void valueTreeParentChanged (juce::ValueTree&) override {}
    void valueTreeRedirected (juce::ValueTree&) override {}

    juce::Array<ObjectType*> objects;

protected:
    juce::ValueTree parent;

private:
    void deleteAllObjects()
    {
        while (!objects.isEmpty())
            deleteObject (objects.removeAndReturn (objects.size() - 1));
    }

    void sortToMatchTree()
    {
        auto* first = objects.begin();
        std::stable_sort (first, objects.end(),
                          [this] (ObjectType* a, ObjectType* b)
                          { return parent.indexOf (a->state) < parent.indexOf (b->state); });
    }

    JUCE_DECLARE_NON_COPYABLE (ValueTreeObjectList)
};
} // namespace drow
