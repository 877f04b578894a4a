-- The database template plinkora.sql: every table of the record store at
-- schema version 31. Built into the bundle by tools/MakeDatabaseTemplate.
-- Each table's first column is its integer primary key.

CREATE TABLE tasks (
  pk INTEGER PRIMARY KEY AUTOINCREMENT,
  pzid INTEGER NOT NULL DEFAULT 0,
  title CHAR(255) NOT NULL DEFAULT '',
  tag TEXT NOT NULL DEFAULT '',
  folder INTEGER NOT NULL DEFAULT 0,
  context INTEGER NOT NULL DEFAULT 0,
  goal INTEGER NOT NULL DEFAULT 0,
  location INTEGER NOT NULL DEFAULT 0,
  parentid INTEGER NOT NULL DEFAULT 0,
  children INTEGER NOT NULL DEFAULT 0,
  date_added INTEGER NOT NULL DEFAULT 0,
  modified INTEGER NOT NULL DEFAULT 0,
  completed INTEGER NOT NULL DEFAULT 0,
  duedate INTEGER NOT NULL DEFAULT 0,
  duetime INTEGER NOT NULL DEFAULT 0,
  datesig INTEGER NOT NULL DEFAULT 0,
  startdate INTEGER NOT NULL DEFAULT 0,
  starttime INTEGER NOT NULL DEFAULT 0,
  reminder INTEGER NOT NULL DEFAULT 0,
  repeat INTEGER NOT NULL DEFAULT 0,
  repeatA CHAR(255) NOT NULL DEFAULT '',
  priority INTEGER NOT NULL DEFAULT 0,
  duration INTEGER NOT NULL DEFAULT 0,
  timer INTEGER NOT NULL DEFAULT 0,
  timeron INTEGER NOT NULL DEFAULT 0,
  status INTEGER NOT NULL DEFAULT 0,
  starred INTEGER NOT NULL DEFAULT 0,
  contact INTEGER NOT NULL DEFAULT 0,
  note TEXT,
  dirty INTEGER NOT NULL DEFAULT 0,
  morder INTEGER NOT NULL DEFAULT 0,
  shared INTEGER NOT NULL DEFAULT 0,
  assignedUserID INTEGER NOT NULL DEFAULT 0,
  calendar_identifier TEXT DEFAULT '',
  via INTEGER NOT NULL DEFAULT 0,
  has_file INTEGER NOT NULL DEFAULT 0,
  added_by INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE folders (
  pk INTEGER PRIMARY KEY AUTOINCREMENT,
  pzid INTEGER NOT NULL DEFAULT 0,
  name CHAR(32) NOT NULL DEFAULT '',
  private INTEGER NOT NULL DEFAULT 0,
  archived INTEGER NOT NULL DEFAULT 0,
  ord INTEGER NOT NULL DEFAULT 0,
  parent INTEGER NOT NULL DEFAULT 0,
  children INTEGER NOT NULL DEFAULT 0,
  dirty INTEGER NOT NULL DEFAULT 0,
  calendar_identifier TEXT DEFAULT ''
);

CREATE TABLE contexts (
  pk INTEGER PRIMARY KEY AUTOINCREMENT,
  pzid INTEGER NOT NULL DEFAULT 0,
  name CHAR(32) NOT NULL DEFAULT '',
  def INTEGER NOT NULL DEFAULT 0,
  dirty INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE goals (
  pk INTEGER PRIMARY KEY AUTOINCREMENT,
  pzid INTEGER NOT NULL DEFAULT 0,
  name CHAR(255) NOT NULL DEFAULT '',
  level INTEGER NOT NULL DEFAULT 0,
  dirty INTEGER NOT NULL DEFAULT 0,
  archived INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE locations(pk INTEGER PRIMARY KEY AUTOINCREMENT, name CHAR(32) NOT NULL DEFAULT '', lat FLOAT(10,6) NOT NULL DEFAULT 0, lon FLOAT(10,6) NOT NULL DEFAULT 0, description CHAR(255) NOT NULL DEFAULT '', type CHAR(32) NOT NULL DEFAULT '', flags INTEGER NOT NULL DEFAULT 0, pzid INTEGER NOT NULL DEFAULT 0, dirty INTEGER NOT NULL DEFAULT 0, inside INTEGER NOT NULL DEFAULT 0, entered_at INTEGER NOT NULL DEFAULT 0, exited_at INTEGER NOT NULL DEFAULT 0, geocode CHAR(255) NOT NULL DEFAULT '');

CREATE TABLE notebook (pk INTEGER PRIMARY KEY AUTOINCREMENT, pzid INTEGER NOT NULL DEFAULT 0, name CHAR(255) NULL DEFAULT '', folder INTEGER NOT NULL DEFAULT 0, dateadd INTEGER NOT NULL DEFAULT 0, datemod INTEGER NOT NULL DEFAULT 0, note TEXT, isprivate INTEGER NOT NULL DEFAULT 0, dirty INTEGER NOT NULL DEFAULT 0);

CREATE TABLE queuedDeletes (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  type INTEGER NOT NULL DEFAULT 0,
  pk INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE savedSearches (pk integer NOT NULL PRIMARY KEY AUTOINCREMENT UNIQUE,pzid integer,title text,search text,modified integer);

CREATE TABLE prefs (
  pk INTEGER PRIMARY KEY,
  val1 INTEGER,
  val2 TEXT
);

INSERT INTO prefs (pk, val1, val2) VALUES (1000, 31, 'test');

-- Look-ups by the service's id (every sync pairs records this way) and of
-- queued deletions by kind and id. Files made before these existed get them
-- when they are opened (PlinkoraDB::createLookupIndexes).
CREATE INDEX tasks_pzid_index ON tasks(pzid);
CREATE INDEX folders_pzid_index ON folders(pzid);
CREATE INDEX contexts_pzid_index ON contexts(pzid);
CREATE INDEX goals_pzid_index ON goals(pzid);
CREATE INDEX locations_pzid_index ON locations(pzid);
CREATE INDEX notebook_pzid_index ON notebook(pzid);
CREATE INDEX queuedDeletes_type_pk_index ON queuedDeletes(type, pk);
