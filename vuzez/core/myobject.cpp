// TmyObject, the class registry and the debug trace: the lowest layer of the
// class library, used by every other class of the program.
#include "myobject.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "mylist.h"
#include "mylocks.h"

unsigned gDebugFlags = 0;
TmyBinaryTree* gTypeRegistry = nullptr;

// ---------------------------------------------------------------------------
// Formatting through the system C run time. mingw's C++ mode maps the
// standard names onto its own ANSI emulation, whose "%p" differs; the
// run time's own _vsnprintf keeps the Windows conventions.

int MsvcrtVsnprintf(char* buffer, size_t size, const char* format, va_list args) {
  if (size == 0) return -1;
  int n = _vsnprintf(buffer, size, format, args);
  if (n < 0 || static_cast<size_t>(n) >= size) {
    buffer[size - 1] = 0;
    return -1;
  }
  return n;
}

int MsvcrtSnprintf(char* buffer, size_t size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = MsvcrtVsnprintf(buffer, size, format, args);
  va_end(args);
  return n;
}

// ---------------------------------------------------------------------------
// Output seams.

namespace {

void DefaultDebugOutput(void*, const char* text, unsigned) { OutputDebugStringA(text); }

TraceSink gDebugSink = DefaultDebugOutput;
void* gDebugSinkContext = nullptr;
TraceSink gLogWriter = nullptr;
void* gLogWriterContext = nullptr;

}  // namespace

void SetDebugOutputSink(TraceSink sink, void* context) {
  gDebugSink = sink ? sink : DefaultDebugOutput;
  gDebugSinkContext = sink ? context : nullptr;
}

void SetTraceLogWriter(TraceSink writer, void* context) {
  gLogWriter = writer;
  gLogWriterContext = context;
}

bool HasTraceLogWriter() { return gLogWriter != nullptr; }

void DebugOutput(const char* text) {
  gDebugSink(gDebugSinkContext, text, static_cast<unsigned>(strlen(text)));
}

// ---------------------------------------------------------------------------
// Class registry.

namespace {

// Objects of a class not yet registered may be built on two threads at once;
// the tree itself takes no lock, so the registry functions do.
SRWLOCK gRegistryLock = SRWLOCK_INIT;

// The identity of an object's current class: the address of its virtual
// table, which is the first word of every polymorphic object.
uintptr_t ClassKeyOf(const TmyObject* object) {
  uintptr_t key;
  memcpy(&key, static_cast<const void*>(object), sizeof key);
  return key;
}

}  // namespace

TmyObject::TmyObject() : traceFlags(gDebugFlags), Tag(0) {
  RegisterTypeId(this, 36, "Object");
}

TmyObject::~TmyObject() = default;

int TmyObject::GetTypeId() const { return ::GetTypeId(this, nullptr); }

void RegisterTypeId(TmyObject* object, int typeId, const char* name) {
  if (!gTypeRegistry || !object) return;
  uintptr_t key = ClassKeyOf(object);
  // Every construction lands here and nearly every class is known already:
  // look under the shared lock, insert under the exclusive one.
  AcquireSRWLockShared(&gRegistryLock);
  bool known = !gTypeRegistry || gTypeRegistry->Find(key);
  ReleaseSRWLockShared(&gRegistryLock);
  if (known) return;
  AcquireSRWLockExclusive(&gRegistryLock);
  if (gTypeRegistry && !gTypeRegistry->Find(key)) {
    auto* entry = new (std::nothrow) TmyTypeIdEntry{key, typeId, name};
    if (entry && !gTypeRegistry->Insert(key, entry)) delete entry;
  }
  ReleaseSRWLockExclusive(&gRegistryLock);
}

int GetTypeId(const TmyObject* object, const char** name) {
  if (!gTypeRegistry || !object) return 0;
  uintptr_t key = ClassKeyOf(object);
  AcquireSRWLockShared(&gRegistryLock);
  const auto* entry = gTypeRegistry ? static_cast<const TmyTypeIdEntry*>(gTypeRegistry->Find(key)) : nullptr;
  int id = 0;
  if (entry) {
    id = entry->typeId;
    if (name) *name = entry->name;
  }
  ReleaseSRWLockShared(&gRegistryLock);
  return id;
}

// ---------------------------------------------------------------------------
// Red-black tree.

TmyBinaryTree::TmyBinaryTree() : root(nullptr), count(0) {}

TmyBinaryTree::~TmyBinaryTree() { Clear(); }

TmyBinaryTreeNode* TmyBinaryTree::FindNode(uintptr_t key) const {
  TmyBinaryTreeNode* n = root;
  TmyBinaryTreeNode* last = nullptr;
  while (n) {
    last = n;
    if (key == n->key) return n;
    n = key < n->key ? n->left : n->right;
  }
  return last;
}

void* TmyBinaryTree::Find(uintptr_t key) const {
  TmyBinaryTreeNode* n = FindNode(key);
  return n && n->key == key ? n->data : nullptr;
}

void TmyBinaryTree::RotateLeft(TmyBinaryTreeNode* n) {
  TmyBinaryTreeNode* c = n->right;
  n->right = c->left;
  if (c->left) c->left->parent = n;
  c->parent = n->parent;
  if (!n->parent) root = c;
  else if (n == n->parent->left) n->parent->left = c;
  else n->parent->right = c;
  c->left = n;
  n->parent = c;
}

void TmyBinaryTree::RotateRight(TmyBinaryTreeNode* n) {
  TmyBinaryTreeNode* c = n->left;
  n->left = c->right;
  if (c->right) c->right->parent = n;
  c->parent = n->parent;
  if (!n->parent) root = c;
  else if (n == n->parent->right) n->parent->right = c;
  else n->parent->left = c;
  c->right = n;
  n->parent = c;
}

int TmyBinaryTree::Insert(uintptr_t key, void* data) {
  TmyBinaryTreeNode* parent = FindNode(key);
  if (parent && parent->key == key) return 0;
  auto* n = new (std::nothrow) TmyBinaryTreeNode{key, 1, nullptr, nullptr, parent, data};
  if (!n) return 0;
  ++count;
  if (!parent) {
    n->color = 0;
    root = n;
    return 1;
  }
  if (key < parent->key) parent->left = n;
  else parent->right = n;

  while (n->parent && n->parent->color == 1) {
    TmyBinaryTreeNode* p = n->parent;
    TmyBinaryTreeNode* g = p->parent;  // a red parent is never the root
    bool parentIsLeft = p == g->left;
    TmyBinaryTreeNode* uncle = parentIsLeft ? g->right : g->left;
    if (uncle && uncle->color == 1) {
      p->color = 0;
      uncle->color = 0;
      g->color = 1;
      n = g;
      continue;
    }
    if (parentIsLeft && n == p->right) {
      RotateLeft(p);
      n = p;
    } else if (!parentIsLeft && n == p->left) {
      RotateRight(p);
      n = p;
    }
    n->parent->color = 0;
    g->color = 1;
    if (parentIsLeft) RotateRight(g);
    else RotateLeft(g);
  }
  root->color = 0;
  return 1;
}

void TmyBinaryTree::Clear() {
  // Iterative post-order walk: a degenerate tree cannot exist here, but the
  // walk keeps no recursion either way.
  TmyBinaryTreeNode* n = root;
  while (n) {
    if (n->left) { n = n->left; continue; }
    if (n->right) { n = n->right; continue; }
    TmyBinaryTreeNode* p = n->parent;
    if (p) {
      if (p->left == n) p->left = nullptr;
      else p->right = nullptr;
    }
    delete n;
    --count;
    n = p;
  }
  root = nullptr;
}

int TmyBinaryTree::ForEach(TmyList* list, TmyBinaryTreeNode* start) const {
  TmyBinaryTreeNode* n = start ? start : root;
  if (!n) return 0;
  int visited = 0;
  if (n->left) visited += ForEach(list, n->left);
  if (list) list->Insert(n->data, static_cast<unsigned>(-1));
  ++visited;
  if (n->right) visited += ForEach(list, n->right);
  return visited;
}

int TmyBinaryTree::GetDepth(TmyBinaryTreeNode* start) const {
  TmyBinaryTreeNode* n = start ? start : root;
  if (!n) return 0;
  int l = n->left ? GetDepth(n->left) : 0;
  int r = n->right ? GetDepth(n->right) : 0;
  return 1 + (l > r ? l : r);
}

int TmyBinaryTree::CountEmptyLinks(TmyBinaryTreeNode* start) const {
  TmyBinaryTreeNode* n = start ? start : root;
  if (!n || (!n->left && !n->right)) return 0;
  int links = n->left ? CountEmptyLinks(n->left) : 1;
  links += n->right ? CountEmptyLinks(n->right) : 1;
  return links;
}

void TmyBinaryTree::DumpNode(TmyBinaryTreeNode* n, int indent) {
  char blanks[512];
  int width = indent < 0 ? 0 : (indent > 500 ? 500 : indent);
  int deeper = width + 5 > 500 ? 500 : width + 5;
  memset(blanks, ' ', sizeof blanks);
  if (n->right) DumpNode(n->right, indent + 5);
  else {
    blanks[deeper] = 0;
    TraceDebug(this, 0, "%s- RRRRRRRRRR", blanks);
    blanks[deeper] = ' ';
  }
  blanks[width] = 0;
  TraceDebug(this, 0, "%s- %d %s", blanks, static_cast<int>(n->key), n->color == 1 ? "RED" : "");
  blanks[width] = ' ';
  if (n->left) DumpNode(n->left, indent + 5);
  else {
    blanks[deeper] = 0;
    TraceDebug(this, 0, "%s- LLLLLLLLLL", blanks);
  }
}

void TmyBinaryTree::Dump(TmyBinaryTreeNode* start, int indent) {
  TmyBinaryTreeNode* n = start ? start : root;
  if (n) DumpNode(n, indent);
}

// ---------------------------------------------------------------------------
// Trace.

namespace {

// Shared by every thread and never reset; lines of several threads may
// interleave and mix their indentation, which is accepted for a debug log.
int gTraceIndent = 0;
unsigned gTraceLine = 0;
unsigned gTracePrevMs = 0;
DWORD gTraceFirstThread = 0;
bool gTraceMultiThread = false;

constexpr int kTraceBufferSize = 1024;
constexpr int kMaxIndent = 500;

}  // namespace

void TraceDebugV(TmyObject* object, int indentDelta, const char* format, va_list args) {
  if (!object || object->traceFlags == 0) return;

  DWORD thread = GetCurrentThreadId();
  if (gTraceFirstThread == 0) gTraceFirstThread = thread;
  else if (thread != gTraceFirstThread) gTraceMultiThread = true;

  if (indentDelta > 0) gTraceIndent += indentDelta;
  if (gTraceIndent > kMaxIndent) gTraceIndent = kMaxIndent;
  int indent = gTraceIndent < 0 ? 0 : gTraceIndent;

  // Indentation, message and line end share one buffer; a message that does
  // not fit is cut so that the line end always stays.
  char message[kTraceBufferSize];
  memset(message, ' ', indent);
  int room = kTraceBufferSize - indent - 2;
  int n = MsvcrtVsnprintf(message + indent, room, format, args);
  if (n < 0) n = room - 1;
  memcpy(message + indent + n, "\r\n", 3);

  const char* name = nullptr;
  int id = GetTypeId(object, &name);
  char typeText[24];
  if (!name) {
    if (id != 0) {
      MsvcrtSnprintf(typeText, sizeof typeText, "Type:%d", id);
      name = typeText;
    } else {
      name = "unknown";
    }
  }

  unsigned now = static_cast<unsigned>(gTraceClock.GetElapsed(1000));
  char line[kTraceBufferSize + 64];
  unsigned number = gTraceLine++;
  int len;
  if (!gTraceMultiThread)
    len = MsvcrtSnprintf(line, sizeof line, "%4u: [%8u]\t<%10s:%p>\t%s", number, now - gTracePrevMs, name,
                         static_cast<void*>(object), message);
  else
    len = MsvcrtSnprintf(line, sizeof line, "%4u: [%8u]\t<%10s:%p-%6x>\t%s", number, now - gTracePrevMs, name,
                         static_cast<void*>(object), static_cast<unsigned>(thread), message);
  gTracePrevMs = now;
  if (len < 0) {
    // Cut, but keep the line end.
    len = static_cast<int>(strlen(line));
    memcpy(line + len - 2, "\r\n", 3);
  }

  if (object->traceFlags & 1) gDebugSink(gDebugSinkContext, line, static_cast<unsigned>(len));
  if (gLogWriter) gLogWriter(gLogWriterContext, line, static_cast<unsigned>(len));

  if (indentDelta < 0) gTraceIndent += indentDelta;
  if (gTraceIndent < 0) gTraceIndent = 0;
}

void TraceDebug(TmyObject* object, int indentDelta, const char* format, ...) {
  if (!object || object->traceFlags == 0) return;
  va_list args;
  va_start(args, format);
  TraceDebugV(object, indentDelta, format, args);
  va_end(args);
}

TmyDebugObject::TmyDebugObject(TmyObject* owner_, const char* name) : scopeName(name), owner(owner_) {
  TraceDebug(owner ? owner : this, 2, "%s IN", scopeName);
}

TmyDebugObject::~TmyDebugObject() { TraceDebug(owner ? owner : this, -2, "%s OUT", scopeName); }
