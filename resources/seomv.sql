-- The project database as it ships: twelve tables, the project tables empty,
-- and the reference rows of engines, directories and formtags.
-- Every ID is auto-numbered and never handed out twice, even after a delete.
-- Date-time columns hold whole milliseconds since 1899-12-30 00:00:00.

PRAGMA user_version = 1;

CREATE TABLE profiles (
  ID INTEGER PRIMARY KEY AUTOINCREMENT,
  profile_name TEXT
);

CREATE TABLE settings (
  profile_id INTEGER,
  setting_name TEXT,
  setting_value TEXT
);
CREATE INDEX settings_profile ON settings (profile_id);

CREATE TABLE profile_data (
  profile_id INTEGER,
  page_url TEXT,
  link_title TEXT,
  site_description TEXT,
  keywords TEXT,
  first_name TEXT,
  last_name TEXT,
  email TEXT,
  username TEXT,
  password TEXT,
  reciprocal_url TEXT,
  owner_name TEXT
);
CREATE INDEX profile_data_profile ON profile_data (profile_id);

CREATE TABLE link_categories (
  ID INTEGER PRIMARY KEY AUTOINCREMENT,
  profile_id INTEGER,
  category_name TEXT,
  category_parent INTEGER
);
CREATE INDEX link_categories_profile ON link_categories (profile_id);

CREATE TABLE link_outgoing (
  ID INTEGER PRIMARY KEY AUTOINCREMENT,
  profile_id INTEGER,
  link_status INTEGER,
  link_type INTEGER,
  outgoing_url TEXT,
  link_category INTEGER,
  anchor TEXT,
  description TEXT,
  reciprocal_url TEXT,
  contact_email TEXT,
  page_rank INTEGER,
  meta_description TEXT,
  meta_keywords TEXT,
  date_added DATETIME,
  date_removed DATETIME,
  date_reminder DATETIME,
  date_renewal DATETIME
);
CREATE INDEX link_outgoing_profile ON link_outgoing (profile_id);
CREATE INDEX link_outgoing_category ON link_outgoing (link_category);

CREATE TABLE keywords (
  ID INTEGER PRIMARY KEY AUTOINCREMENT,
  profile_id INTEGER,
  keyword TEXT,
  url TEXT
);
CREATE INDEX keywords_profile ON keywords (profile_id);

CREATE TABLE keyword_data (
  keyword_id INTEGER,
  engine_name TEXT,
  date DATETIME,
  position INTEGER,
  backlinks INTEGER
);
CREATE INDEX keyword_data_keyword ON keyword_data (keyword_id);

CREATE TABLE inbox (
  ID INTEGER PRIMARY KEY AUTOINCREMENT,
  profile_id INTEGER,
  mess_date DATETIME,
  mess_from TEXT,
  mess_subject TEXT,
  mess_body TEXT
);
CREATE INDEX inbox_profile ON inbox (profile_id);

CREATE TABLE outbox (
  ID INTEGER PRIMARY KEY AUTOINCREMENT,
  profile_id INTEGER,
  mess_toname TEXT,
  mess_toemail TEXT,
  mess_subject TEXT,
  mess_body TEXT,
  mess_status TEXT DEFAULT 'outbox'
);
CREATE INDEX outbox_profile ON outbox (profile_id);

CREATE TABLE engines (
  engine_name TEXT,
  engine_setting TEXT,
  engine_value TEXT
);

CREATE TABLE directories (
  ID INTEGER PRIMARY KEY AUTOINCREMENT,
  dir_name TEXT,
  dir_parent INTEGER,
  dir_url TEXT,
  dir_submit_url TEXT
);

CREATE TABLE formtags (
  tag_name TEXT,
  tag_value TEXT
);

-- Search engines. Templates carry MY_SEARCH_TYPE, MY_SEARCH_TERM, MY_URL,
-- MY_START_NUM (first result, from 0) and MY_NUM_PER_PAGE.
INSERT INTO engines (engine_name, engine_setting, engine_value) VALUES
  ('google', 'forms_url', 'http://www.google.com/search?q=MY_SEARCH_TYPE+MY_SEARCH_TERM&start=MY_START_NUM&num=MY_NUM_PER_PAGE&hl=en&filter=0'),
  ('google', 'backlinks_url', 'http://www.google.com/search?q=link:MY_URL&start=MY_START_NUM&num=MY_NUM_PER_PAGE&hl=en&filter=0'),
  ('google', 'position_url', 'http://www.google.com/search?q=MY_SEARCH_TERM&start=MY_START_NUM&num=MY_NUM_PER_PAGE&hl=en'),
  ('google', 'search_option', 'allintitle:add-url'),
  ('google', 'search_option', 'intitle:add-url'),
  ('google', 'search_option', 'inurl:add-url'),
  ('google', 'search_option', 'intitle:submit-url'),
  ('google', 'search_option', 'inurl:submit-url'),
  ('google', 'search_option', 'intitle:add-link'),
  ('google', 'search_option', 'inurl:add-link'),
  ('google', 'search_option', 'intitle:suggest-site'),
  ('google', 'search_option', 'intitle:link-exchange'),
  ('google', 'search_option', 'inurl:links.html'),
  ('yahoo', 'forms_url', 'http://search.yahoo.com/search?p=MY_SEARCH_TYPE+MY_SEARCH_TERM&b=MY_START_NUM&n=MY_NUM_PER_PAGE&ei=UTF-8'),
  ('yahoo', 'backlinks_url', 'http://siteexplorer.search.yahoo.com/search?p=MY_URL&bwm=i&bwmf=a&b=MY_START_NUM&n=MY_NUM_PER_PAGE'),
  ('yahoo', 'position_url', 'http://search.yahoo.com/search?p=MY_SEARCH_TERM&b=MY_START_NUM&n=MY_NUM_PER_PAGE&ei=UTF-8'),
  ('yahoo', 'search_option', 'intitle:add url'),
  ('yahoo', 'search_option', 'inurl:add-url'),
  ('yahoo', 'search_option', 'intitle:submit url'),
  ('yahoo', 'search_option', 'intitle:add link'),
  ('yahoo', 'search_option', 'intitle:suggest site'),
  ('yahoo', 'search_option', 'inurl:links'),
  ('msn', 'forms_url', 'http://www.bing.com/search?q=MY_SEARCH_TYPE+MY_SEARCH_TERM&first=MY_START_NUM&count=MY_NUM_PER_PAGE&setlang=en'),
  ('msn', 'backlinks_url', 'http://www.bing.com/search?q=inbody:MY_URL+-site:MY_URL&first=MY_START_NUM&count=MY_NUM_PER_PAGE&setlang=en'),
  ('msn', 'position_url', 'http://www.bing.com/search?q=MY_SEARCH_TERM&first=MY_START_NUM&count=MY_NUM_PER_PAGE&setlang=en'),
  ('msn', 'search_option', 'intitle:add url'),
  ('msn', 'search_option', 'intitle:submit url'),
  ('msn', 'search_option', 'inurl:add-url'),
  ('msn', 'search_option', 'intitle:add link'),
  ('msn', 'search_option', 'intitle:link exchange'),
  -- The keyword-research service's search page.
  ('overture', 'forms_url', 'http://inventory.overture.com/search.html');

-- Web directories: group rows (dir_parent 0) first, then their directories.
INSERT INTO directories (ID, dir_name, dir_parent, dir_url, dir_submit_url) VALUES
  (1, 'General Directories', 0, '', ''),
  (2, 'Business Directories', 0, '', ''),
  (3, 'Regional Directories', 0, '', ''),
  (4, 'Niche Directories', 0, '', ''),
  (5, 'Blog Directories', 0, '', '');
INSERT INTO directories (dir_name, dir_parent, dir_url, dir_submit_url) VALUES
  ('Open Directory Project', 1, 'http://www.dmoz.org/', 'http://www.dmoz.org/add.html'),
  ('Best of the Web', 1, 'http://botw.org/', 'http://botw.org/helpcenter/submitasite.aspx'),
  ('Joeant', 1, 'http://www.joeant.com/', 'http://www.joeant.com/suggest.html'),
  ('Gimpsy', 1, 'http://www.gimpsy.com/', 'http://www.gimpsy.com/gimpsy/submit/'),
  ('Jayde', 1, 'http://www.jayde.com/', 'http://www.jayde.com/submit.html'),
  ('Site Sift', 1, 'http://www.sitesift.com/', 'http://www.sitesift.com/submit.php'),
  ('Aviva Directory', 1, 'http://www.avivadirectory.com/', 'http://www.avivadirectory.com/submit.php'),
  ('Business.com', 2, 'http://www.business.com/', 'http://www.business.com/advertise/'),
  ('Seek Portal', 2, 'http://www.seekport.com/', 'http://www.seekport.com/submit.html'),
  ('Uncover The Net', 2, 'http://www.uncoverthenet.com/', 'http://www.uncoverthenet.com/submit.php'),
  ('Small Business Directory', 2, 'http://www.smallbusinessdirectory.net/', 'http://www.smallbusinessdirectory.net/submit.php'),
  ('Local Business Guide', 3, 'http://www.localbusinessguide.com/', 'http://www.localbusinessguide.com/add-listing.php'),
  ('UK Directory', 3, 'http://www.ukdirectory.co.uk/', 'http://www.ukdirectory.co.uk/submit.html'),
  ('Canada Web Directory', 3, 'http://www.canadaweb.ca/', 'http://www.canadaweb.ca/submit.php'),
  ('Australian Sites', 3, 'http://www.australiansites.com.au/', 'http://www.australiansites.com.au/add_url.php'),
  ('Health Directory', 4, 'http://www.healthdirectory.org/', 'http://www.healthdirectory.org/submit.php'),
  ('Travel Links', 4, 'http://www.travellinks.net/', 'http://www.travellinks.net/add.php'),
  ('Software Sites', 4, 'http://www.softwaresites.org/', 'http://www.softwaresites.org/submit-site.html'),
  ('Blog Catalog', 5, 'http://www.blogcatalog.com/', 'http://www.blogcatalog.com/blogs/submit'),
  ('Blogarama', 5, 'http://www.blogarama.com/', 'http://www.blogarama.com/add-a-site'),
  ('Blog Hub', 5, 'http://www.bloghub.com/', 'http://www.bloghub.com/submit.php');

-- Field names met on link submission forms, each mapped to the
-- profile_data column whose value fills it.
INSERT INTO formtags (tag_name, tag_value) VALUES
  ('page_url', 'url'),
  ('page_url', 'site_url'),
  ('page_url', 'siteurl'),
  ('page_url', 'website'),
  ('page_url', 'web_site'),
  ('page_url', 'link_url'),
  ('page_url', 'linkurl'),
  ('page_url', 'homepage'),
  ('page_url', 'LINK_URL'),
  ('link_title', 'title'),
  ('link_title', 'site_title'),
  ('link_title', 'sitetitle'),
  ('link_title', 'link_title'),
  ('link_title', 'linktitle'),
  ('link_title', 'anchor'),
  ('link_title', 'anchor_text'),
  ('link_title', 'site_name'),
  ('link_title', 'sitename'),
  ('site_description', 'description'),
  ('site_description', 'desc'),
  ('site_description', 'site_description'),
  ('site_description', 'sitedescription'),
  ('site_description', 'link_description'),
  ('site_description', 'comments'),
  ('keywords', 'keywords'),
  ('keywords', 'meta_keywords'),
  ('keywords', 'tags'),
  ('first_name', 'first_name'),
  ('first_name', 'firstname'),
  ('first_name', 'fname'),
  ('last_name', 'last_name'),
  ('last_name', 'lastname'),
  ('last_name', 'lname'),
  ('owner_name', 'name'),
  ('owner_name', 'your_name'),
  ('owner_name', 'yourname'),
  ('owner_name', 'owner_name'),
  ('owner_name', 'contact_name'),
  ('owner_name', 'full_name'),
  ('email', 'email'),
  ('email', 'e-mail'),
  ('email', 'email_address'),
  ('email', 'your_email'),
  ('email', 'owner_email'),
  ('email', 'contact_email'),
  ('email', 'mail'),
  ('username', 'username'),
  ('username', 'user_name'),
  ('username', 'login'),
  ('username', 'user'),
  ('password', 'password'),
  ('password', 'pass'),
  ('password', 'passwd'),
  ('password', 'password2'),
  ('password', 'confirm_password'),
  ('reciprocal_url', 'reciprocal'),
  ('reciprocal_url', 'reciprocal_url'),
  ('reciprocal_url', 'reciprocalurl'),
  ('reciprocal_url', 'recip_url'),
  ('reciprocal_url', 'reciprocal_link'),
  ('reciprocal_url', 'RECPR_URL');
