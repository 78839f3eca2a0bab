#pragma once
// The program's growable array. Starts with room for two elements and doubles; RemoveAt moves
// the last element into the hole, so order is not kept (several game rules depend on the
// resulting order). The array owns its block, not what pointer elements point to.

template <typename T> class Array
{
public:
    Array() { Reserve(2); }
    Array(const Array& other) { *this = other; }
    ~Array() { delete[] items; }

    // Frees the own block, then takes the other's capacity and a copy of each element in order.
    Array& operator=(const Array& other)
    {
        if (this == &other)
            return *this;
        delete[] items;
        items = nullptr;
        count = 0;
        capacity = 0;
        Reserve(other.capacity);
        for (int i = 0; i < other.count; ++i)
            Push(other.items[i]);
        return *this;
    }

    // Returns false and changes nothing when there is room for n already.
    bool Reserve(int n)
    {
        if (capacity >= n)
            return false;
        T* block = new T[n];
        for (int i = 0; i < count; ++i)
            block[i] = items[i];
        delete[] items;
        items = block;
        capacity = n;
        return true;
    }

    // Gives back the room beyond count; an empty array then holds no block until the next Push.
    // For arrays kept by the thousand (most of them empty), where the first room for two adds up.
    void ShrinkToFit()
    {
        if (capacity == count)
            return;
        T* block = count > 0 ? new T[count] : nullptr;
        for (int i = 0; i < count; ++i)
            block[i] = items[i];
        delete[] items;
        items = block;
        capacity = count;
    }

    // Returns the index the value was stored at.
    int Push(const T& value)
    {
        if (count >= capacity)
        {
            // The value may live in the block about to be freed.
            T copy = value;
            Reserve(capacity == 0 ? 2 : capacity * 2);
            items[count] = copy;
        }
        else
        {
            items[count] = value;
        }
        return count++;
    }

    // Caller guarantees 0 <= i < count.
    void RemoveAt(int i)
    {
        if (count > 1 && i != count - 1)
        {
            items[i] = items[count - 1];
            items[count - 1] = T();
        }
        else
        {
            items[i] = T();
        }
        --count;
    }

    // Index of the first element equal to value, or -1.
    int Find(const T& value) const
    {
        for (int i = 0; i < count; ++i)
            if (items[i] == value)
                return i;
        return -1;
    }

    // Removes the first element equal to value; true when one was found.
    bool Remove(const T& value)
    {
        int i = Find(value);
        if (i < 0)
            return false;
        RemoveAt(i);
        return true;
    }

    T& operator[](int i) { return items[i]; }
    const T& operator[](int i) const { return items[i]; }
    int Count() const { return count; }
    T* begin() { return items; }
    T* end() { return items + count; }
    const T* begin() const { return items; }
    const T* end() const { return items + count; }

    T* items = nullptr;
    int count = 0;
    int capacity = 0;
};
